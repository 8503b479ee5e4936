// A backlog goes as bounded requests, each recorded before the next is
// built: on an nfky database with 2,500 new sales and the bound at 1,000,
// against the local platform. A refused or lost request loses nothing and
// sends nothing twice. And the log store of an earlier version gains its
// indexes and the ERP's character set at start-up, once.
#include <algorithm>
#include <set>

#include "config/IniFile.h"
#include "faults/FaultFixture.h"
#include "store/LogStoreUpgrade.h"

namespace tavelo::faults {
namespace {

constexpr const char* kSalePath = "pharmacy/pushPharmacyOrder";

class BoundedUploads : public FaultFixture {
 protected:
  void SetUp() override {
    SetUpDatabase();
    AddSaleBacklog();
    std::string bound = "1000";
    IniValue(kAgentSection, "maxElementsPerPost", bound, IniMode::Write);
  }

  // The sale codes of each request the platform received, oldest first.
  std::vector<std::vector<std::string>> SaleRequests() {
    std::vector<std::vector<std::string>> out;
    for (const auto& body : Bodies(kSalePath)) {
      std::vector<std::string> codes;
      for (const auto& order : ordered_json::parse(body)) codes.push_back(order["sourceOrderCode"].get<std::string>());
      out.push_back(codes);
    }
    return out;
  }
  static std::vector<std::size_t> Sizes(const std::vector<std::vector<std::string>>& requests) {
    std::vector<std::size_t> out;
    for (const auto& r : requests) out.push_back(r.size());
    return out;
  }
  // The new sales marked 1, and their log rows.
  int Marked() { return Count("select count(*) from t_retail_order where id > 1000 and taveloFlag=1"); }
  int Logged() { return Count("select count(*) from taveloSaleOrder"); }
  std::set<std::string> MarkedCodes() {
    std::set<std::string> out;
    const db::Rows rows = database.Query("select billNo from t_retail_order where id > 1000 and taveloFlag=1");
    for (std::size_t i = 0; i < rows.size(); ++i) out.insert(rows.row(i).at(0));
    return out;
  }
  // No sale was logged twice.
  int LoggedTwice() {
    return Count("select count(*) from (select sourceOrderCode from taveloSaleOrder group by sourceOrderCode "
                 "having count(*) > 1) x");
  }
  // Every code once over all requests, and how many codes in all.
  static std::size_t DistinctOrFail(const std::vector<std::vector<std::string>>& requests) {
    std::set<std::string> seen;
    std::size_t all = 0;
    for (const auto& r : requests) {
      all += r.size();
      seen.insert(r.begin(), r.end());
    }
    EXPECT_EQ(seen.size(), all) << "a sale was sent twice";
    return seen.size();
  }
  const UploadReport* ReportOf(const std::string& operation) const {
    for (const auto& r : reports)
      if (r.operation == operation) return &r;
    return nullptr;
  }
  void Observe() {
    engine->SetUploadObserver([this](const UploadReport& r) { reports.push_back(r); });
    engine->SetStatusSink([this](StatusField field, const std::string& text) {
      if (field == StatusField::RzFieldStatusMsg) statusTexts.push_back(text);
    });
  }

  std::vector<UploadReport> reports;
  std::vector<std::string> statusTexts;
};

TEST_F(BoundedUploads, ABacklogGoesAsRequestsOfTheBoundEachRecorded) {
  MakeEngine();
  EXPECT_EQ(engine->maxElementsPerPost(), 1000);
  Observe();
  // Each request is recorded before the next one is built.
  std::vector<int> markedAtPost;
  afterPost = [&](const std::string& endpoint) {
    if (endpoint == "pushPharmacyOrder") markedAtPost.push_back(Marked());
  };
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan) << engine->RzFieldStatusMsg();
  EXPECT_TRUE(engine->lastCycle().Delivered());

  const auto requests = SaleRequests();
  EXPECT_EQ(Sizes(requests), (std::vector<std::size_t>{1000, 1000, 500}));
  EXPECT_EQ(DistinctOrFail(requests), 2500u);
  EXPECT_EQ(requests[0].front(), "LB00001");  // in the order of their numbers
  EXPECT_EQ(requests[2].back(), "LB02500");
  EXPECT_EQ(markedAtPost, (std::vector<int>{0, 1000, 2000}));
  EXPECT_EQ(Marked(), 2500);
  EXPECT_EQ(Logged(), 2500);
  EXPECT_EQ(LoggedTwice(), 0);

  // The cycle's total in the status bar and the day log, one report.
  EXPECT_NE(std::find(statusTexts.begin(), statusTexts.end(), "销售已上传2500条！"), statusTexts.end());
  EXPECT_NE(DayLog("SuccessLog_").find("销售上传成功{\"requests\":3,\"data\":2500}"), std::string::npos);
  const UploadReport* sale = ReportOf("UploadSaleOrder");
  ASSERT_NE(sale, nullptr);
  EXPECT_EQ(sale->requests, 3);
  EXPECT_EQ(sale->documents, 2500);
  EXPECT_EQ(sale->result, 2500);
  EXPECT_EQ(sale->failure, "");
  // Stock stays one request.
  EXPECT_EQ(Bodies("pharmacy/pushPharmacyStock").size(), 1u);

  sim.ForgetRequests();
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan);
  EXPECT_TRUE(Bodies(kSalePath).empty());
}

TEST_F(BoundedUploads, ARefusedSecondRequestLeavesTheFirstRecordedAndTheRestNew) {
  // Whole requests (with the isolation, the halves of a request refused
  // once would go at once: held_documents).
  std::string off = "0";
  IniValue(kAgentSection, "isolateRefused", off, IniMode::Write);
  MakeEngine();
  Observe();
  sim.Script(ordered_json::array({{{"path", kSalePath}, {"mode", "accept"}, {"times", 1}},
                                  {{"path", kSalePath}, {"mode", "refuse"}, {"times", 1}}}));
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan) << engine->RzFieldStatusMsg();
  const CycleReport& cycle = engine->lastCycle();
  EXPECT_FALSE(cycle.Delivered());
  ASSERT_EQ(cycle.failures.size(), 1u);
  EXPECT_EQ(cycle.failures[0].operation, "UploadSaleOrder");
  EXPECT_EQ(cycle.failures[0].reason.rfind("not accepted: ", 0), 0u) << cycle.failures[0].reason;
  const UploadReport* sale = ReportOf("UploadSaleOrder");
  ASSERT_NE(sale, nullptr);
  EXPECT_EQ(sale->requests, 2);
  EXPECT_EQ(sale->result, 0);

  // The refusal stopped the upload: no third request this cycle.
  const auto first = SaleRequests();
  ASSERT_EQ(Sizes(first), (std::vector<std::size_t>{1000, 1000}));
  const std::set<std::string> accepted(first[0].begin(), first[0].end());
  EXPECT_EQ(MarkedCodes(), accepted);
  EXPECT_EQ(Logged(), 1000);
  EXPECT_NE(DayLog("FailLog_").find("销售上传失败"), std::string::npos);

  // The next cycle sends exactly the rest, the refused ones first.
  sim.ForgetRequests();
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan);
  EXPECT_TRUE(engine->lastCycle().Delivered());
  const auto next = SaleRequests();
  EXPECT_EQ(Sizes(next), (std::vector<std::size_t>{1000, 500}));
  EXPECT_EQ(next[0], first[1]);
  EXPECT_EQ(DistinctOrFail(next), 1500u);
  for (const auto& r : next)
    for (const auto& code : r) EXPECT_EQ(accepted.count(code), 0u) << code << " went twice";
  EXPECT_EQ(Marked(), 2500);
  EXPECT_EQ(Logged(), 2500);
  EXPECT_EQ(LoggedTwice(), 0);
}

TEST_F(BoundedUploads, AConnectionKilledBetweenTwoRequestsLosesNothingAndSendsNothingTwice) {
  MakeEngine();
  bool armed = false;
  afterPost = [&](const std::string& endpoint) {
    if (endpoint != "pushPharmacyOrder" || armed) return;
    armed = true;
    // Right after the first request is recorded, before the second is built.
    interruptible.afterCommit = [this] { KillEngineSession(); };
  };
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan) << engine->RzFieldStatusMsg();
  EXPECT_FALSE(interruptible.afterCommit) << "the kill never came";
  const CycleReport& cycle = engine->lastCycle();
  ASSERT_EQ(cycle.failures.size(), 1u);
  EXPECT_EQ(cycle.failures[0].operation, "UploadSaleOrder");

  const auto first = SaleRequests();
  ASSERT_EQ(Sizes(first), (std::vector<std::size_t>{1000}));
  EXPECT_EQ(MarkedCodes(), std::set<std::string>(first[0].begin(), first[0].end()));
  EXPECT_EQ(Logged(), 1000);

  sim.ForgetRequests();
  afterPost = nullptr;
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan) << engine->RzFieldStatusMsg();
  EXPECT_TRUE(engine->lastCycle().Delivered());
  auto all = first;
  for (const auto& r : SaleRequests()) all.push_back(r);
  EXPECT_EQ(Sizes(all), (std::vector<std::size_t>{1000, 1000, 500}));
  EXPECT_EQ(DistinctOrFail(all), 2500u);
  EXPECT_EQ(Marked(), 2500);
  EXPECT_EQ(Logged(), 2500);
  EXPECT_EQ(LoggedTwice(), 0);
}

// The catalogue goes in requests of the bound too.
TEST_F(BoundedUploads, TheCatalogueGoesInRequestsOfTheBound) {
  database.Execute("delete from t_retail_order where id > 1000");
  std::string bound = "1";
  IniValue(kAgentSection, "maxElementsPerPost", bound, IniMode::Write);
  MakeEngine();
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan) << engine->RzFieldStatusMsg();
  const std::vector<std::string> bodies = Bodies("pharmacy/pushPharmacyMedicine");
  ASSERT_EQ(bodies.size(), 2u);
  for (const auto& body : bodies) EXPECT_EQ(ordered_json::parse(body).size(), 1u);
  EXPECT_EQ(CatalogueUploaded(), 2);
}

// --------------------------------------------------------------------------
// The log store of an earlier version.

void ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " not in " << text;
  text.replace(at, from.size(), to);
}

class EarlierLogStore : public FaultFixture {
 protected:
  void SetUp() override {
    SetUpDatabase();
    // The two tables as the earlier definitions made them: no index, utf8.
    struct Earlier {
      const char* table;
      std::string (*build)(TTaveloErp);
      const char* index;
      const char* column;
    };
    const Earlier tables[] = {{"taveloMedicine", MedicineTableSql, kMedicineCodeIndex, "medicineCode"},
                              {"taveloPharmacy", PharmacyTableSql, kPharmacyCodeIndex, "pharmacyCode"}};
    for (const auto& [table, build, index, column] : tables) {
      std::string sql = build(erp);
      ReplaceOnce(sql, std::string(", \r\n  KEY `") + index + "` (`" + column + "`) \r\n", " \r\n");
      ReplaceOnce(sql, ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;", ") ENGINE=InnoDB DEFAULT CHARSET=utf8;");
      database.Execute(std::string("create table earlier_copy select * from ") + table);
      database.Execute(std::string("drop table ") + table);
      database.Execute(sql);
      database.Execute(std::string("insert into ") + table + " select * from earlier_copy");
      database.Execute("drop table earlier_copy");
    }
    ASSERT_FALSE(Upgraded());
  }

  std::string Collation(const std::string& table, const std::string& column) {
    return One("select collation_name from information_schema.columns where table_schema = database() and "
               "table_name = '" + table + "' and column_name = '" + column + "'");
  }
  bool Upgraded() {
    return !database.Query(MedicineCodeIndexExistsSql(erp)).empty() &&
           !database.Query(PharmacyCodeIndexExistsSql(erp)).empty() &&
           Collation("taveloMedicine", "medicineCode") == Collation("t_bas_goods", "goodscode");
  }
  // What a second upgrade must leave as it is.
  std::string Shape() {
    std::string out;
    for (const char* table : {"taveloMedicine", "taveloPharmacy"})
      out += database.Query(std::string("show create table ") + table).row(0).at(1) + "\n";
    return out;
  }
};

TEST_F(EarlierLogStore, StartUpUpgradesItOnceAndTheUploadsUseIt) {
  EXPECT_NE(Collation("taveloMedicine", "medicineCode"), Collation("t_bas_goods", "goodscode"));
  MakeEngine();  // the start-up
  EXPECT_TRUE(Upgraded());
  EXPECT_EQ(Count("select count(*) from taveloMedicine where allowFlag=1"), 2);  // rows kept
  const std::string shape = Shape();
  EXPECT_NE(shape.find(kMedicineCodeIndex), std::string::npos) << shape;

  // A second start-up and a set-up change nothing.
  engine->InitialLoad(true);
  EXPECT_EQ(Shape(), shape);
  const PreparationReport again = PrepareLogStore(database, erp, "2020-03-01");
  EXPECT_TRUE(again.upgrade.changes.empty());
  EXPECT_TRUE(again.upgrade.errors.empty());
  EXPECT_EQ(Shape(), shape);
  EXPECT_EQ(Count("select count(*) from information_schema.statistics where table_schema = database() and "
                  "table_name = 'taveloMedicine' and column_name = 'medicineCode'"),
            1);

  // The item queries join through the upgraded table.
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan) << engine->RzFieldStatusMsg();
  EXPECT_TRUE(engine->lastCycle().Delivered());
  EXPECT_EQ(Count("select count(*) from t_retail_order where id=302 and taveloFlag=1"), 1);
}

TEST_F(EarlierLogStore, SetUpUpgradesIt) {
  const PreparationReport report = PrepareLogStore(database, erp, "2020-03-01");
  EXPECT_TRUE(report.upgrade.errors.empty());
  // Both converted to utf8mb4, the catalogue's code given the goods code's
  // collation, two indexes.
  EXPECT_EQ(report.upgrade.changes.size(), 5u);
  EXPECT_TRUE(Upgraded());
}

// An index made by hand on the code counts: none is added beside it.
TEST_F(EarlierLogStore, AnIndexMadeByHandIsNotDoubled) {
  database.Execute("create index my_code on taveloMedicine (medicineCode)");
  const UpgradeReport report = UpgradeLogStore(database, erp);
  EXPECT_TRUE(report.errors.empty());
  EXPECT_EQ(Count("select count(distinct index_name) from information_schema.statistics where table_schema = "
                  "database() and table_name = 'taveloMedicine' and column_name = 'medicineCode'"),
            1);
}

}  // namespace
}  // namespace tavelo::faults
