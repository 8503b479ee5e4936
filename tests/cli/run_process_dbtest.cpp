// `tavelo-push run` as a process: an nfky database on a MariaDB server, the
// local platform, and the agent's minute shortened to 100 ms. It uploads on
// its own, keeps going through a server restart and a hanging platform, and
// stops on SIGTERM.
#include <set>

#include "cli/RunProcess.h"
#include "config/IniFile.h"
#include "config/Settings.h"
#include "faults/FaultFixture.h"

namespace tavelo::faults {
namespace {

using namespace std::chrono_literals;
using testing::PollFor;
using testing::RunProcess;

constexpr auto kWait = 15s;
constexpr const char* kCycleEnded = "定时上传结束！... 等待";
constexpr const char* kGateLost = "连接 本店数据库断开，测试连接中。。。";
constexpr const char* kWatchdogLost = "连接本地数据库 断开，(10min)正在测试连接... ";

class RunService : public FaultFixture {
 protected:
  // The program home as setup leaves it; a cycle at every second minute.
  void Configure() {
    SaveConfigValue(database, erp, "minuteCount", "1");
    WriteLocalSettings(local);
  }

  std::unique_ptr<RunProcess> StartRun() {
    return std::make_unique<RunProcess>(
        std::map<std::string, std::string>{{"TAVELO_HOME", home.path().string()},
                                           {"TAVELO_PLATFORM_URL", sim.baseUrl()},
                                           {"TAVELO_RUN_TICK_MS", "100"}},
        home.path() / "run.txt");
  }

  // The platform forgets its requests (and scripts); the bodies so far are
  // kept here.
  void Forget() {
    for (const auto& k : BodyKinds())
      for (auto& body : Bodies(k.path)) earlier_[k.path].push_back(std::move(body));
    sim.ForgetRequests();
  }
  // Every body of the kind since the test's database was made, oldest first.
  std::vector<std::string> AllBodies(const UploadKind& k) {
    std::vector<std::string> out = earlier_[k.path];
    for (auto& body : Bodies(k.path)) out.push_back(std::move(body));
    return out;
  }

  // The documents of one kind the platform received, each once (the first
  // body that held it), in the order received.
  ordered_json Received(const UploadKind& k) {
    ordered_json out = ordered_json::array();
    std::set<std::string> seen;
    for (const auto& body : AllBodies(k))
      for (const auto& order : ordered_json::parse(body))
        if (seen.insert(order["sourceOrderCode"].get<std::string>()).second) out.push_back(order);
    return out;
  }
  // How many times each document went out.
  std::map<std::string, int> Sent(const UploadKind& k) {
    std::map<std::string, int> out;
    for (const auto& body : AllBodies(k))
      for (const auto& order : ordered_json::parse(body)) ++out[order["sourceOrderCode"].get<std::string>()];
    return out;
  }

  // Documents of the four kinds whose mark and log rows disagree: marked 1
  // without rows, or rows without the mark.
  int HalfRecorded() {
    int half = 0;
    for (const auto& k : BodyKinds()) {
      if (!k.markTable) continue;
      half += Count(std::string("select count(*) from ") + k.markTable + " d where " + k.markWhere +
                    " and (ifnull(d.taveloFlag, 0) = 1) <> exists(select 1 from " + k.logTable +
                    " l where l.sourceOrderCode = d.BillNo)");
    }
    return half;
  }
  // Marked 1 and logged with every line the platform received for it.
  bool SaleRecorded(const std::string& code) {
    const std::string flag = One("select ifnull(taveloFlag, 'new') from t_retail_order where BillNo = '" + code + "'");
    if (flag != "1") return false;
    for (const auto& order : Received(KindNamed("sale")))
      if (order["sourceOrderCode"] == code)
        return Count("select count(*) from taveloSaleOrder where sourceOrderCode = '" + code + "'") ==
               static_cast<int>(order["items"].size());
    return false;
  }
  // Every kind's documents recorded exactly as the platform received them.
  void ExpectAllRecordedAsReceived() {
    for (const auto& k : BodyKinds()) {
      if (!k.markTable) continue;
      SCOPED_TRACE(k.name);
      EXPECT_EQ(RecordedOf(k), InBody(k, Received(k)));
    }
    EXPECT_EQ(HalfRecorded(), 0);
  }

  // A new sale of one line of an allowed good.
  void NewSale(int id) {
    const std::string n = std::to_string(id);
    database.Execute("insert into t_retail_order values (" + n + ", 'LS" + n +
                     "', '2020-05-05 11:00:00', 'A', 8, 0, 8, NULL, NULL)");
    database.Execute("insert into t_retail_order_detail values (" + n +
                     ", 1, 1, 'F', 2, 4, 8, 0, 8, 'B9', NULL, NULL, 'A')");
  }

  static int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
  }

  // SIGTERM: a clean exit that says so.
  static void ExpectStopsOnSigterm(RunProcess& run) {
    EXPECT_EQ(run.Signal(SIGTERM, 5s), std::optional<int>(0)) << run.Output();
    const std::string out = run.Output();
    EXPECT_NE(out.find(" stopped\n"), std::string::npos) << out;
  }

  std::map<std::string, std::vector<std::string>> earlier_;
};

TEST_F(RunService, UploadsOnItsOwnThenWhatIsNewAndStopsOnSigterm) {
  SetUpDatabase();
  Configure();
  const auto run = StartRun();

  ASSERT_TRUE(PollFor(kWait, [&] { return SaleRecorded("LS302"); })) << run->Output();
  EXPECT_TRUE(run->Running());
  EXPECT_EQ(CatalogueUploaded(), 2);
  ExpectAllRecordedAsReceived();
  EXPECT_EQ(One("select taveloFlag from t_warehouse_instore where BillNo = 'RK102'"), "1");

  // A sale made while the agent runs goes out with a later cycle, alone.
  NewSale(310);
  ASSERT_TRUE(PollFor(kWait, [&] { return SaleRecorded("LS310"); })) << run->Output();
  const std::map<std::string, int> once = {{"LS302", 1}, {"LS310", 1}};
  EXPECT_EQ(Sent(KindNamed("sale")), once);
  const std::vector<std::string> sales = Bodies(KindNamed("sale").path);
  ASSERT_EQ(sales.size(), 2u);
  EXPECT_EQ(ordered_json::parse(sales[1]).size(), 1u);
  ExpectAllRecordedAsReceived();
  EXPECT_GE(Occurrences(run->Output(), kCycleEnded), 2) << run->Output();

  ExpectStopsOnSigterm(*run);
}

TEST_F(RunService, CarriesOnThroughAServerRestartWithoutBeingRestarted) {
  testing::RestartableServer restartable("-run-restart", "tavelo_run_restart");
  const struct {
    const char* name;
    bool crash;
  } cases[] = {{"shut down", false}, {"crashed (SIGKILL)", true}};
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A server of its own: short fixed names will do.
    SetUpDatabase("tavelo_run_restart", "run_restart_" + std::to_string(index++));
    Configure();
    sim.ForgetRequests();
    earlier_.clear();
    const auto run = StartRun();
    ASSERT_TRUE(PollFor(kWait, [&] { return SaleRecorded("LS302"); })) << run->Output();

    restartable.Stop(c.crash);
    // The cycle's pre-check and the watchdog (every ten minutes, 1 s here) notice.
    ASSERT_TRUE(PollFor(kWait, [&] {
      const std::string out = run->Output();
      return out.find(kGateLost) != std::string::npos && out.find(kWatchdogLost) != std::string::npos;
    })) << run->Output();
    restartable.Start();
    database.Open(OdbcConnectionString(erp));  // the test's own connection went with the server

    NewSale(310);
    ASSERT_TRUE(PollFor(kWait, [&] { return SaleRecorded("LS310"); })) << run->Output();
    EXPECT_TRUE(run->Running());
    const std::map<std::string, int> once = {{"LS302", 1}, {"LS310", 1}};
    EXPECT_EQ(Sent(KindNamed("sale")), once);
    ExpectAllRecordedAsReceived();
    ExpectStopsOnSigterm(*run);
  }
}

TEST_F(RunService, AHangingPlatformTimesOutRecordsNothingAndIsTriedAgain) {
  SetUpDatabase();
  Configure();
  std::string seconds = "1";
  IniValue(kAgentSection, "httpTimeout", seconds, IniMode::Write);
  const UploadKind& sale = KindNamed("sale");
  sim.Script({{"path", sale.path}, {"mode", "delay"}, {"delayMs", 2500}, {"times", 0}});
  const auto run = StartRun();

  // Two cycles tried the sale and gave up on it; the rest of each cycle went on.
  ASSERT_TRUE(PollFor(kWait, [&] { return sim.Requests(sale.path).size() >= 2; })) << run->Output();
  ASSERT_TRUE(PollFor(kWait, [&] { return DayLog("FailLog_").find("销售上传失败") != std::string::npos; }))
      << DayLog("FailLog_") << DayLog("ErrorLog_");
  EXPECT_EQ(RecordedOf(sale), Recorded{});
  EXPECT_EQ(One("select ifnull(taveloFlag, 'new') from t_retail_order where BillNo = 'LS302'"), "new");
  EXPECT_EQ(One("select taveloFlag from t_warehouse_instore where BillNo = 'RK102'"), "1");
  EXPECT_EQ(HalfRecorded(), 0);
  const std::vector<std::string> hung = Bodies(sale.path);

  // The platform answers again: the same sale goes out and is recorded.
  Forget();
  ASSERT_TRUE(PollFor(kWait, [&] { return SaleRecorded("LS302"); })) << run->Output();
  EXPECT_TRUE(run->Running());
  EXPECT_EQ(AllBodies(sale).back(), hung.front());
  ExpectAllRecordedAsReceived();
  ExpectStopsOnSigterm(*run);
}

// A stop while the platform keeps the sale waiting ends the exchange at once
// instead of after the transfer time-out: nothing of the sale is recorded.
TEST_F(RunService, SigtermEndsAWaitingExchangeAndRecordsNothingOfIt) {
  SetUpDatabase();
  Configure();
  const UploadKind& sale = KindNamed("sale");
  sim.Script({{"path", sale.path}, {"mode", "delay"}, {"delayMs", 60000}, {"times", 1}});
  const auto run = StartRun();
  ASSERT_TRUE(PollFor(kWait, [&] { return sim.Requests(sale.path).size() == 1; })) << run->Output();
  // The transfer limit is 300 s; the stop must not wait for it.
  EXPECT_EQ(run->Signal(SIGTERM, 10s), std::optional<int>(0)) << run->Output();
  EXPECT_EQ(RecordedOf(sale), Recorded{});
  EXPECT_EQ(One("select ifnull(taveloFlag, 'new') from t_retail_order where BillNo = 'LS302'"), "new");
  EXPECT_EQ(HalfRecorded(), 0);
}

}  // namespace
}  // namespace tavelo::faults
