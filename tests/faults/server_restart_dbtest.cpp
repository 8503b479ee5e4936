// The MariaDB server goes away and comes back while the agent runs: the
// engine notices at the next database call, the cycle and the watchdog say
// so, and once the server is back the same engine sends what was not
// recorded, without a restart of its own. A server of this test's own, so
// that the shared one stays up for the other tests.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "faults/FaultFixture.h"
#include "support/RestartableServer.h"

namespace tavelo::faults {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDsn = "tavelo_restart";

enum class When {
  BetweenCycles,           // down for a whole cycle event and the watchdog, then back
  AfterSaleAccepted,       // restarted between the sale's acceptance and its recording
  AfterStockInAccepted,    // gone after the stock-in's acceptance, for the rest of the cycle
};

struct Restart {
  const char* name;
  When when;
  bool crash;
  bool stockInRecordedFirst;  // after the faulted cycle
};

class ServerRestart : public FaultFixture {
 protected:
  // The new documents of a case: one receipt, one sale, both of allowed goods.
  void NewDocuments() {
    database.Execute("insert into t_warehouse_instore values (110, 'RK110', '2020-05-05 10:00:00', '10013001', 3, "
                     "NULL, NULL)");
    database.Execute("insert into t_warehouse_instore_details values (110, 1, 1, 5, 2, 'B7', NULL, NULL, 3)");
    database.Execute("insert into t_retail_order values (310, 'LS310', '2020-05-05 11:00:00', 'A', 8, 0, 8, NULL, "
                     "NULL)");
    database.Execute("insert into t_retail_order_detail values (310, 1, 1, 'F', 2, 4, 8, 0, 8, 'B9', NULL, NULL, 'A')");
  }
  // Marked and logged, or neither: never half.
  bool RecordedWhole(const char* markTable, const char* logTable, const char* code) {
    const std::string flag =
        One(std::string("select ifnull(taveloFlag,'new') from ") + markTable + " where BillNo='" + code + "'");
    const int rows = Count(std::string("select count(*) from ") + logTable + " where sourceOrderCode='" + code + "'");
    EXPECT_TRUE((flag == "1" && rows == 1) || (flag == "new" && rows == 0)) << code << ": " << flag << ", " << rows;
    return flag == "1";
  }
};

TEST_F(ServerRestart, TheSameEngineCarriesOnOnceTheServerIsBack) {
  testing::RestartableServer restartable{"-restart", kDsn};
  const Restart cases[] = {
      {"shut down between cycles", When::BetweenCycles, false, false},
      {"crashed between cycles", When::BetweenCycles, true, false},
      {"shut down and started between acceptance and recording", When::AfterSaleAccepted, false, true},
      {"crashed and started between acceptance and recording", When::AfterSaleAccepted, true, true},
      {"crashed after the stock-in was accepted", When::AfterStockInAccepted, true, false},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    afterPost = nullptr;
    SetUpDatabase(kDsn, name + "_" + std::to_string(index++));
    MakeEngine();
    ASSERT_EQ(Cycle(), CycleOutcome::BodyRan) << engine->RzFieldStatusMsg();
    NewDocuments();
    sim.ForgetRequests();

    switch (c.when) {
      case When::BetweenCycles:
        restartable.Stop(c.crash);
        EXPECT_EQ(Cycle(), CycleOutcome::ConnectionLost);
        EXPECT_EQ(engine->RzFieldStatusMsg(), "连接 本店数据库断开，测试连接中。。。");
        engine->dataTimerTimer();
        EXPECT_EQ(engine->RzFieldStatusMsg(), "连接本地数据库 断开，(10min)正在测试连接... ");
        EXPECT_TRUE(engine->minuteTimerEnabled());
        EXPECT_TRUE(sim.Requests("pharmacy/pushPharmacyStockin").empty());
        restartable.Start();
        break;
      case When::AfterSaleAccepted:
        afterPost = [&, fired = false](const std::string& endpoint) mutable {
          if (fired || endpoint != "pushPharmacyOrder") return;
          fired = true;
          restartable.Stop(c.crash);
          restartable.Start();
        };
        EXPECT_EQ(Cycle(), CycleOutcome::BodyRan);
        break;
      case When::AfterStockInAccepted:
        afterPost = [&, fired = false](const std::string& endpoint) mutable {
          if (fired || endpoint != "pushPharmacyStockin") return;
          fired = true;
          restartable.Stop(c.crash);
        };
        // The scans after it fail; the cycle ends quietly and is due again later.
        EXPECT_EQ(Cycle(), CycleOutcome::BodyRan);
        EXPECT_TRUE(sim.Requests("pharmacy/pushPharmacyOrder").empty());
        restartable.Start();
        break;
    }
    database.Open(OdbcConnectionString(erp));  // the test's own connection died with the server
    EXPECT_EQ(RecordedWhole("t_warehouse_instore", "taveloStockIn", "RK110"), c.stockInRecordedFirst);
    EXPECT_FALSE(RecordedWhole("t_retail_order", "taveloSaleOrder", "LS310"));
    const std::vector<std::string> stockInBefore = Bodies("pharmacy/pushPharmacyStockin");
    const std::vector<std::string> saleBefore = Bodies("pharmacy/pushPharmacyOrder");

    // The same engine, the next cycle.
    sim.ForgetRequests();
    ASSERT_EQ(Cycle(), CycleOutcome::BodyRan) << engine->RzFieldStatusMsg();
    EXPECT_TRUE(RecordedWhole("t_warehouse_instore", "taveloStockIn", "RK110"));
    EXPECT_TRUE(RecordedWhole("t_retail_order", "taveloSaleOrder", "LS310"));
    const std::vector<std::string> sale = Bodies("pharmacy/pushPharmacyOrder");
    ASSERT_EQ(sale.size(), 1u);
    EXPECT_EQ(ordered_json::parse(sale[0]).at(0)["sourceOrderCode"], "LS310");
    if (!saleBefore.empty()) {
      EXPECT_EQ(sale[0], saleBefore[0]);
    }
    const std::vector<std::string> stockIn = Bodies("pharmacy/pushPharmacyStockin");
    if (c.stockInRecordedFirst) {
      EXPECT_TRUE(stockIn.empty());
    } else {
      ASSERT_EQ(stockIn.size(), 1u);
      if (!stockInBefore.empty()) {
        EXPECT_EQ(stockIn[0], stockInBefore[0]);
      }
    }
    engine.reset();
  }
}

}  // namespace
}  // namespace tavelo::faults
