// Business mode (the wholesale ERP kind, ordinal 10): customer pharmacies
// first, the business's id in every body, the customer on every sale, the
// 300-sale limit, no counts in the status bar.
#include <gtest/gtest.h>

#include <set>

#include "engine/EngineTestSupport.h"
#include "store/UnitTaveloPlatform.h"

namespace tavelo::testing {
namespace {

using nlohmann::ordered_json;

// Column order of the medicine log rows that the fake answers with.
const std::vector<std::string> kMedicineColumns = {
    "medicineId", "medicineCode", "medicineName", "medicineCommonName", "specification", "manufacturer", "medicineUnit",
    "allowFlag",  "allowTime",    "uploadFlag",   "uploadTime",         "uploadNote",    "uploadBill"};
const std::vector<std::string> kPharmacyColumns = {"pharmacyId", "pharmacyCode", "pharmacyName",
                                                   "pharmacyAddress", "allowFlag", "allowTime",
                                                   "uploadFlag", "uploadTime", "uploadNote"};
// Column order of the sale header rows built in Sales().
const std::vector<std::string> kSaleHeader = {"saleOrderId",  "sourceOrderCode", "pharmacyCode", "pharmacyName",
                                              "orderTime",    "orderAmount",     "couponAmount", "payAmount",
                                              "patientMobile", "patientName",    "patientSex",   "patientAge"};

// Runs every test on ordinal 10; SetUp checks the SQL Server dialect so the expected batches are
// built in that dialect.
class Business : public EngineTest {
 protected:
  void SetUp() override {
    NewEngine(10);
    ASSERT_EQ(DialectOf(erp.dbType), Dialect::MsSql);
  }
  // The exact log scan for allowed, not yet uploaded pharmacies; answers are keyed by SQL text, so
  // this filter has to match the one the engine builds.
  std::string PharmacyScan() const {
    TTaveloPharmacy f;
    f.allowFlag = "1";
    f.uploadFlag = "0";
    return PharmacyLogQuerySql(erp, f);
  }
  // The catalogue is scanned both with and without the uploadFlag "0" filter; answering both forms
  // with the same entry lets either scan find it.
  std::string CatalogueScan(bool uploadFlagFilter) const {
    TTaveloMedicine f;
    f.allowFlag = "1";
    if (uploadFlagFilter) f.uploadFlag = "0";
    return MedicineLogQuerySql(erp, f);
  }
  // The sale header source query with a row limit; 300 is the business-mode sale limit.
  std::string SaleHeader(int topCount) const {
    TTaveloSaleOrder f;
    f.uploadFlag = "0";
    f.topCount = topCount;
    return SaleOrderHeaderSourceSql(erp, f);
  }
  // The pharmacy texts carry blanks on purpose: the expected body shows them trimmed.
  void OnePharmacyAndOneEntry() {
    db.answers[PharmacyScan()] = MakeRows(kPharmacyColumns, {{"1", " PH1 ", "Corner Pharmacy ", " 1 Main St", "1", "",
                                                              "0", "", ""}});
    const db::Rows entry = MakeRows(kMedicineColumns, {{"1", "M1", "A", "", "", "", "box", "1", "", "0", "", "", ""}});
    db.answers[CatalogueScan(true)] = entry;
    db.answers[CatalogueScan(false)] = entry;
  }
  // Sales S1..Sn, each with one line, new until a committed upload named it.
  void Sales(int count) {
    // Kept in a member because the answer function compares every query against it.
    header300_ = SaleHeader(300);
    // Only the 300-row header query gets rows, and other unanswered queries get none; each call
    // returns at most 300 sales not yet uploaded, so for 450 sales the first read gives S1..S300,
    // the next S301..S450, then nothing.
    db.answerFn = [this, count](const std::string& sql) {
      if (sql != header300_) return db::Rows{};
      std::vector<std::vector<std::string>> rows;
      for (int i = 1; i <= count && rows.size() < 300; ++i) {
        if (uploaded_.count("S" + std::to_string(i))) continue;
        rows.push_back({std::to_string(i), "S" + std::to_string(i), "PH1", "Corner", "2020-06-01 09:00:00", "3", "0",
                        "3", "139", "Han", "2", "30"});
      }
      return MakeRows(kSaleHeader, rows);
    };
    // One item line per sale, keyed by the exact item query built for that sale's id and code.
    for (int i = 1; i <= count; ++i) {
      TTaveloSaleOrder doc;
      doc.saleOrderId = std::to_string(i);
      doc.sourceOrderCode = "S" + std::to_string(i);
      db.answers[SaleOrderItemSourceSql(erp, doc)] = MakeRows(kItemColumns, {ItemRow("1", "M1", "2", "1.5", "3")});
    }
    // On each commit the sales named in the last posted body count as uploaded, so the next header
    // read skips them; this depends on the commit following the post.
    db.onCommit = [this] {
      for (const auto& order : ordered_json::parse(platform.requests.back().body))
        uploaded_.insert(order["sourceOrderCode"].get<std::string>());
    };
  }

  std::string header300_;
  std::set<std::string> uploaded_;
};

// UploadNow before the business timer has run leaves the tick at 0; with the limit of 180 the
// 181st event is the due one, and it posts pharmacies, the catalogue, then the push status under
// one api_business grant, and resets the tick.
TEST_F(Business, PharmaciesGoFirstThenTheCatalogueThenTheCycle) {
  OnePharmacyAndOneEntry();
  engine->UploadNow();  // pfTimer not running yet: nothing due
  EXPECT_EQ(engine->pfTick(), 0);
  for (int i = 0; i <= 180; ++i) engine->pfTimerTimer();
  EXPECT_EQ(engine->lastOutcome(), CycleOutcome::BodyRan);
  EXPECT_EQ(platform.grants, (std::vector<std::string>{"api_business"}));
  ASSERT_GE(platform.requests.size(), 3u);
  EXPECT_EQ(platform.requests[0].endpoint, Endpoint::pushBusinessPharmacy);
  EXPECT_EQ(platform.requests[1].endpoint, Endpoint::pushBusinessMedicine);
  EXPECT_EQ(platform.requests[2].endpoint, Endpoint::getBusinessPushStatus);
  EXPECT_EQ(platform.requests[0].body,
            R"([{"businessId":"B-9","pharmacyCode":"PH1","pharmacyName":"Corner Pharmacy","address":"1 Main St"}])");
  EXPECT_EQ(ordered_json::parse(platform.requests[1].body)[0]["businessId"], "B-9");
  EXPECT_EQ(platform.requests[1].body.find("pharmacyId"), std::string::npos);
  EXPECT_EQ(platform.requests[2].body, R"({"businessId":"B-9"})");
  EXPECT_EQ(engine->RzFieldStatusMsg(), "定时上传结束！...等待");
  EXPECT_EQ(engine->pfTick(), 0);

  // The customer is marked in the ERP and in the log, in one batch.
  TTaveloPharmacy pharmacy;
  // The expected first commit marks the customer in the source and in the log in one batch, using
  // the trimmed texts and uploadFlag "1".
  pharmacy.pharmacyCode = "PH1";
  pharmacy.pharmacyName = "Corner Pharmacy";
  pharmacy.pharmacyAddress = "1 Main St";
  pharmacy.uploadFlag = "1";
  ASSERT_FALSE(db.committed.empty());
  EXPECT_EQ(db.committed[0],
            Batch({PharmacyMarkSourceSql(erp, pharmacy), PharmacyUploadedSql(erp, pharmacy)}));
}

// Only the pharmacy post is refused: the catalogue still posts and is logged as a success, the
// push status is never asked, the outcome is GateRefused and the tick stays at 181, so the next
// event is due again.
TEST_F(Business, ARefusedPharmacyUploadHoldsBackEverythingButTheCatalogue) {
  OnePharmacyAndOneEntry();
  platform.answer = [](Endpoint e, const std::string& body) {
    return e == Endpoint::pushBusinessPharmacy ? std::string(R"({"code":-1,"msg":"no"})")
                                               : ScriptedPlatform::Accept(body);
  };
  for (int i = 0; i <= 180; ++i) engine->pfTimerTimer();
  EXPECT_EQ(engine->lastOutcome(), CycleOutcome::GateRefused);
  EXPECT_EQ(platform.Endpoints(), (std::vector<Endpoint>{Endpoint::pushBusinessPharmacy, Endpoint::pushBusinessMedicine}));
  EXPECT_EQ(engine->pfTick(), 181);
  EXPECT_NE(DayLog("FailLog_").find(R"(商业公司-药房目录上传失败{"code":-1,"msg":"no"})"), std::string::npos);
  EXPECT_NE(DayLog("SuccessLog_").find("商业公司-药品目录上传成功"), std::string::npos);
}

// With no answers the allowed-entry check finds nothing, so the cycle stops before any token or
// post; 182 events make sure at least one is due.
TEST_F(Business, NoAllowedCatalogueEntryMeansNoTokenAndNoUpload) {
  for (int i = 0; i <= 181; ++i) engine->pfTimerTimer();
  EXPECT_EQ(engine->lastOutcome(), CycleOutcome::NoAllowedEntries);
  EXPECT_TRUE(platform.grants.empty());
  EXPECT_TRUE(platform.requests.empty());
}

// One sale: the body keys come in a fixed order, no patient field is sent ("Han" is absent), and
// the status bar stays empty; the committed batch carries SaleOrderFlag '2' with the header and
// item fields joined.
TEST_F(Business, SalesNameTheCustomerAndAreLoggedWithFlagTwo) {
  Sales(1);
  EXPECT_EQ(engine->UploadBusinessSaleOrder(), 1);
  ASSERT_EQ(platform.requests.size(), 1u);
  EXPECT_EQ(platform.requests[0].endpoint, Endpoint::pushBusinessOrder);
  const ordered_json order = ordered_json::parse(platform.requests[0].body)[0];
  std::vector<std::string> keys;
  for (const auto& [key, value] : order.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"businessId", "pharmacyCode", "sourceOrderCode", "orderTime", "items",
                                            "orderAmount"}));
  EXPECT_EQ(order["businessId"], "B-9");
  EXPECT_EQ(order["pharmacyCode"], "PH1");
  EXPECT_EQ(platform.requests[0].body.find("Han"), std::string::npos);
  EXPECT_EQ(engine->RzFieldStatusMsg(), "");  // no counts in business mode

  ASSERT_EQ(db.committed.size(), 1u);
  EXPECT_NE(db.committed[0].find("'2'"), std::string::npos);
  TTaveloSaleOrder line;
  line.saleOrderId = "1";
  line.sourceOrderCode = "S1";
  line.SaleOrderFlag = "2";
  line.pharmacyCode = "PH1";
  line.pharmacyName = "Corner";
  line.orderTime = "2020-06-01 09:00:00";
  line.orderAmount = "3";
  line.couponAmount = line.payAmount = "0";
  line.patientMobile = "139";
  line.patientName = "Han";
  line.patientSex = "2";
  line.patientAge = "30";
  line.itemNo = "1";
  line.medicineCode = "M1";
  line.medicineName = "Name M1";
  line.medicineCommonName = "Common M1";
  line.specification = "10mg";
  line.manufacturer = "Maker";
  line.medicineUnit = "box";
  line.quantity = "2";
  line.unitName = "box";
  line.unitPrice = "1.5";
  line.totalPrice = "3";
  line.batchNumber = "B1";
  line.productionDate = "2020-01-01 00:00:00";
  line.uploadFlag = "1";
  EXPECT_EQ(db.committed[0], Batch({SaleOrderMarkSourceSql(erp, line), SaleOrderLogInsertSql(erp, line)}));
}

TEST_F(Business, AtMost300SalesPerCycle) {
  // The limit has to appear in the header SQL, or the answer function could not tell the capped
  // read apart.
  ASSERT_NE(SaleHeader(300), SaleHeader(0));
  // The agent's request bound does not apply: one request of the 300.
  engine->SetMaxElementsPerPost(100);
  Sales(450);
  // 450 sales go in two requests of 300 and 150 no matter the per-post bound of 100; each upload
  // commits one batch, so two execs.
  EXPECT_EQ(engine->UploadBusinessSaleOrder(), 300);
  EXPECT_EQ(engine->UploadBusinessSaleOrder(), 150);
  EXPECT_EQ(engine->UploadBusinessSaleOrder(), 1);
  ASSERT_EQ(platform.requests.size(), 2u);
  EXPECT_EQ(ordered_json::parse(platform.requests[0].body).size(), 300u);
  EXPECT_EQ(ordered_json::parse(platform.requests[1].body).size(), 150u);
  EXPECT_EQ(uploaded_.size(), 450u);
  // Always one batch in business mode.
  EXPECT_EQ(db.Of("exec").size(), 2u);
}

// The other document kinds have no limit of their own: they go in requests
// of the agent's bound, their headers read a page at a time where the
// adapter honours the row limit (at least one request's worth).
TEST_F(Business, OtherDocumentKindsReadPagesOfHeaders) {
  // Every query returns no rows; the bound is set above kHeaderRowsPerRead, and each header read
  // is expected with topCount equal to that bound.
  db.answerFn = [](const std::string&) { return db::Rows{}; };
  engine->SetMaxElementsPerPost(kHeaderRowsPerRead + 50);
  engine->UploadBusinessSaleOrderReturned();
  engine->UploadBusinessStockIn();
  engine->UploadBusinessStockOut();
  TTaveloSaleOrderReturned r;
  r.uploadFlag = "0";
  r.topCount = kHeaderRowsPerRead + 50;
  TTaveloStockIn in;
  in.uploadFlag = "0";
  in.topCount = kHeaderRowsPerRead + 50;
  TTaveloStockOut out;
  out.uploadFlag = "0";
  out.topCount = kHeaderRowsPerRead + 50;
  EXPECT_TRUE(db.Queried(SaleOrderReturnedHeaderSourceSql(erp, r)));
  EXPECT_TRUE(db.Queried(StockInHeaderSourceSql(erp, in)));
  EXPECT_TRUE(db.Queried(StockOutHeaderSourceSql(erp, out)));
}

}  // namespace
}  // namespace tavelo::testing
