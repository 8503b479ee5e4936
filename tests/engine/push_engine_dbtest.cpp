// End to end: an nfky ERP database ("mysql-odbc") on the private MariaDB
// server, the local platform, and the engine between them.
#include <gtest/gtest.h>

#include "config/IniFile.h"
#include "config/Settings.h"
#include "db/OdbcDatabase.h"
#include "engine/PushEngine.h"
#include "erp/NfkyFixture.h"
#include "engine/Preparation.h"
#include "store/UnitTaveloPlatform.h"
#include "support/MariaDb.h"
#include "support/NfkyPushDatabase.h"
#include "support/PlatformSim.h"
#include "support/TempHome.h"

namespace tavelo {
namespace {

using nlohmann::ordered_json;
using testing::MariaDb;
using testing::PlatformSim;

// Each test gets a fresh database of its own on the shared MariaDB server, filled with the nfky
// push data. The test reads and changes that data through database, while the engine is handed
// engineDatabase, which the fixture never opens itself.
class EngineOnMariaDb : public ::testing::Test {
 protected:
  // The database must be fresh and created before the ERP description and the connection text for
  // it are taken from the server.
  void SetUp() override {
    server.FreshDatabase(name);
    erp = server.NfkyErp(name);
    database.Open(server.ConnectionText(name));
    // G001 and G002 allowed by the user, not yet uploaded.
    testing::FillNfkyPushDatabase(database, erp);
    engine.SetLocalSettings(testing::NfkyLocalSettings(erp));
    // Set after the local settings, so every upload of the engine reaches the simulator.
    engine.platform().platformUrl = sim.baseUrl();
  }

  // One cycle now, as push-now runs it.
  void PushNow() {
    // The same UploadNow and timer event pair, without InitialLoad, is enough for a second cycle
    // later in the first test.
    engine.InitialLoad(true);
    engine.UploadNow();
    engine.minuteTimerTimer();
  }

  // Gives the paths of all recorded requests in arrival order, so a test can check the order of
  // endpoints as well as the set.
  std::vector<std::string> Paths() {
    std::vector<std::string> out;
    for (const auto& r : sim.Requests()) out.push_back(r["path"].get<std::string>());
    return out;
  }
  // Uses the latest request to the path, so after a retry this is the body that was sent last.
  ordered_json Body(const std::string& path) {
    const ordered_json requests = sim.Requests(path);
    return ordered_json::parse(requests.back()["body"].get<std::string>());
  }
  // Gives the first column of the first row, or an empty string when there are no rows. Counts
  // come back as text, for example "2".
  std::string One(const std::string& sql) {
    const db::Rows rows = database.Query(sql);
    return rows.empty() ? "" : rows.row(0).at(0);
  }
  // Everything the uploads may change.
  std::vector<std::vector<std::string>> State() {
    std::vector<std::vector<std::string>> out;
    // The rows of every query are appended in a fixed order. Two snapshots are therefore equal
    // only if no flag, time or row count changed. ifnull turns NULL into 'null', so a NULL that
    // gets a value also shows as a difference.
    for (const char* sql :
         {"select BillNo, ifnull(taveloFlag,'null'), ifnull(taveloTime,'null') from t_warehouse_instore order by id",
          "select BillNo, ifnull(taveloFlag,'null'), ifnull(taveloTime,'null') from t_warehouse_outstore order by id",
          "select billNo, ifnull(taveloFlag,'null'), ifnull(taveloTime,'null') from t_retail_order order by id",
          "select medicineCode, uploadFlag, ifnull(uploadTime,'null') from taveloMedicine order by medicineCode",
          "select count(*) from taveloStock", "select count(*) from taveloStockIn",
          "select count(*) from taveloStockOut", "select count(*) from taveloSaleOrder",
          "select count(*) from taveloSaleOrderReturned"}) {
      const db::Rows rows = database.Query(sql);
      for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(rows.row(i));
    }
    return out;
  }

  testing::TempHome home;
  MariaDb& server = MariaDb::Server();
  const std::string name = testing::DatabaseNameForTest();
  TTaveloErp erp;
  db::OdbcDatabase database;
  db::OdbcDatabase engineDatabase;
  PlatformSim sim;
  // Declared after engineDatabase, which it holds, so that member is already constructed when the
  // engine is built.
  PushEngine engine{engineDatabase, RealPlatformAccess()};
};

TEST_F(EngineOnMariaDb, OneCycleUploadsAllowedDataInOrderAndMarksIt) {
  PushNow();
  ASSERT_EQ(engine.lastOutcome(), CycleOutcome::BodyRan) << engine.RzFieldStatusMsg();
  // One cycle goes in this fixed order: token, catalogue, the push status gate, stock, stock-in,
  // the two returned endpoints, and sales last.
  EXPECT_EQ(Paths(), (std::vector<std::string>{"oauth/token", "pharmacy/pushPharmacyMedicine",
                                               "pharmacy/getPharmacyPushStatus", "pharmacy/pushPharmacyStock",
                                               "pharmacy/pushPharmacyStockin", "pharmacy/pushPharmacyReturned",
                                               "pharmacy/pushPharmacyOrderReturned", "pharmacy/pushPharmacyOrder"}));

  const ordered_json catalogue = Body("pharmacy/pushPharmacyMedicine");
  // G001 and G002 are the two allowed entries; both end with uploadFlag 1 and a time.
  ASSERT_EQ(catalogue.size(), 2u);
  EXPECT_EQ(catalogue[0]["pharmacyId"], "10001");
  EXPECT_EQ(One("select count(*) from taveloMedicine where uploadFlag=1 and uploadTime is not null"), "2");

  // RK102 has lines of G001 and G002; RK105 only goods that are not allowed.
  const ordered_json stockIn = Body("pharmacy/pushPharmacyStockin");
  ASSERT_EQ(stockIn.size(), 1u);
  EXPECT_EQ(stockIn[0]["sourceOrderCode"], "RK102");
  EXPECT_EQ(stockIn[0]["items"].size(), 2u);
  // The amount goes out as a JSON string, not as a number.
  EXPECT_TRUE(stockIn[0]["orderAmount"].is_string());
  EXPECT_EQ(One("select taveloFlag from t_warehouse_instore where id=102"), "1");
  // A document with only goods that are not allowed is marked -1, not 1.
  EXPECT_EQ(One("select taveloFlag from t_warehouse_instore where id=105"), "-1");
  EXPECT_EQ(One("select count(*) from taveloStockIn where uploadFlag=1 and sourceOrderCode='RK102'"), "2");

  const ordered_json sale = Body("pharmacy/pushPharmacyOrder");
  ASSERT_EQ(sale.size(), 1u);
  EXPECT_EQ(sale[0]["sourceOrderCode"], "LS302");
  EXPECT_EQ(sale[0]["items"].size(), 2u);
  // The number 13800000000 from the fixture data must not appear anywhere in the sale body.
  EXPECT_EQ(sim.Requests("pharmacy/pushPharmacyOrder")[0]["body"].get<std::string>().find("13800000000"),
            std::string::npos);
  EXPECT_EQ(One("select taveloFlag from t_retail_order where id=302"), "1");
  EXPECT_EQ(One("select count(*) from taveloSaleOrder where uploadFlag=1 and SaleOrderFlag='1'"), "2");
  // Order 303 gets its mark as well, and its line is queued in taveloSaleOrderReturned rather than
  // taveloSaleOrder.
  EXPECT_EQ(One("select taveloFlag from t_retail_order where id=303"), "1");
  EXPECT_EQ(One("select count(*) from taveloSaleOrderReturned where uploadFlag=1"), "1");
  EXPECT_EQ(One("select taveloFlag from t_warehouse_outstore where id=202"), "1");

  // The next cycle sends the stock again and nothing else that is old.
  sim.ForgetRequests();
  engine.UploadNow();
  engine.minuteTimerTimer();
  EXPECT_EQ(engine.lastOutcome(), CycleOutcome::BodyRan);
  // Uploaded catalogue entries and marked documents are not sent again; only the token, the gate
  // and the stock go out.
  EXPECT_EQ(Paths(), (std::vector<std::string>{"oauth/token", "pharmacy/getPharmacyPushStatus",
                                               "pharmacy/pushPharmacyStock"}));
}

// Whatever goes wrong with the sale upload, the database stays as it was and
// the next cycle sends the same sale again.
// KEEPSTOCKHISTORYDAYS: after the cycle's uploads, stock figures older than
// that many days leave the history; recent ones, the cycle's own and every
// document line stay.
TEST_F(EngineOnMariaDb, ACycleKeepsTheStockHistoryItIsToldTo) {
  // Four stock rows are aged 40 days, 31 days, 29 days and 1 hour. With 30 days kept, the 40 and
  // 31 day rows go. The 29 day row is the one that is still older than 2 days.
  for (const char* age : {"interval 40 day", "interval 31 day", "interval 29 day", "interval 1 hour"})
    database.Execute(std::string("insert into taveloStock(medicineCode, stockQuantity, uploadFlag, uploadTime, "
                                 "uploadNote) values ('G001', 1, 1, date_sub(sysdate(), ") + age + "), '')");
  database.Execute("insert into taveloSaleOrder(saleOrderFlag, sourceOrderCode, orderTime, medicineCode, unitName, "
                   "uploadFlag, uploadTime, uploadNote) values (1, 'OLD1', '2020-01-01', 'G001', '盒', 1, "
                   "date_sub(sysdate(), interval 400 day), '')");
  std::string days = "30";
  // Written to the ini file before the cycle, and read back by the engine (checked just below).
  ASSERT_TRUE(IniValue(kAgentSection, "keepStockHistoryDays", days, IniMode::Write));
  PushNow();
  ASSERT_EQ(engine.lastOutcome(), CycleOutcome::BodyRan) << engine.RzFieldStatusMsg();
  EXPECT_EQ(engine.keepStockHistoryDays(), 30);
  EXPECT_EQ(One("select count(*) from taveloStock where uploadTime < date_sub(sysdate(), interval 30 day)"), "0");
  EXPECT_EQ(One("select count(*) from taveloStock where uploadTime < date_sub(sysdate(), interval 2 day)"), "1");
  // The cycle's own figures went up and stay, beside the two younger ones.
  const int recent =
      std::stoi(One("select count(*) from taveloStock where uploadTime > date_sub(sysdate(), interval 10 minute)"));
  EXPECT_GT(recent, 0);
  // The total is the cycle's own rows plus the 29 day and 1 hour rows. The 1 hour row is not
  // counted in recent, which covers only the last 10 minutes.
  EXPECT_EQ(One("select count(*) from taveloStock"), std::to_string(recent + 2));
  EXPECT_EQ(One("select count(*) from taveloSaleOrder where sourceOrderCode = 'OLD1'"), "1");
}

TEST_F(EngineOnMariaDb, NothingIsLost) {
  struct Case {
    const char* name;
    // With a script, the sale endpoint fails once. With null, the platform accepts and the local
    // write fails instead.
    ordered_json script;  // for the sale endpoint; null: the queue fails instead
  } cases[] = {
      {"refused", {{"path", "pharmacy/pushPharmacyOrder"}, {"mode", "refuse"}, {"times", 1}}},
      {"server error", {{"path", "pharmacy/pushPharmacyOrder"}, {"mode", "http500"}, {"times", 1}}},
      {"malformed answer", {{"path", "pharmacy/pushPharmacyOrder"}, {"mode", "malformed"}, {"times", 1}}},
      {"connection dropped", {{"path", "pharmacy/pushPharmacyOrder"}, {"mode", "drop"}, {"times", 1}}},
      {"queue fails after acceptance", nullptr},
  };
  // Earlier documents are uploaded and marked first, so that each case only has LS310 pending.
  PushNow();  // everything else out of the way
  ASSERT_EQ(engine.lastOutcome(), CycleOutcome::BodyRan);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sale of allowed goods.
    database.Execute("insert into t_retail_order (id, billNo, createdt, status, totalamount, discountAmount, factamount) "
        "values (310, 'LS310', '2020-05-05 10:00:00', 'A', 8, 0, 8)");
    database.Execute("insert into t_retail_order_detail values (310, 1, 1, 'F', 2, 4, 8, 0, 8, 'B9', NULL, NULL, 'A')");
    // The snapshot is taken after LS310 is inserted, so the failed call must leave LS310 unmarked
    // and unqueued.
    const auto before = State();
    sim.ForgetRequests();
    if (c.script.is_null()) {
      // Without the taveloSaleOrder table, writing the accepted sale back fails after the platform
      // has answered.
      database.Execute("rename table taveloSaleOrder to taveloSaleOrderAway");
    } else {
      sim.Script(c.script);
    }
    // 0 means nothing was uploaded.
    EXPECT_EQ(engine.UploadSaleOrder(), 0);
    // The table is restored before the comparison, because State reads taveloSaleOrder by name.
    if (c.script.is_null()) database.Execute("rename table taveloSaleOrderAway to taveloSaleOrder");
    EXPECT_EQ(State(), before);

    EXPECT_EQ(engine.UploadSaleOrder(), 1);
    const ordered_json sent = sim.Requests("pharmacy/pushPharmacyOrder");
    // Requests were forgotten before the first attempt, so this holds the failed attempt and the
    // retry. The failed attempt reached the simulator in every case.
    ASSERT_EQ(sent.size(), 2u);
    // The retry must send exactly the same sale body.
    EXPECT_EQ(sent[1]["body"], sent[0]["body"]);
    EXPECT_EQ(One("select taveloFlag from t_retail_order where id=310"), "1");
    EXPECT_EQ(One("select count(*) from taveloSaleOrder where sourceOrderCode='LS310'"), "1");
    // Ready for the next case.
    database.Execute("delete from taveloSaleOrder where sourceOrderCode='LS310'");
    database.Execute("delete from t_retail_order_detail where retailOrderId=310");
    database.Execute("delete from t_retail_order where id=310");
  }
}

}  // namespace
}  // namespace tavelo
