// The push lock on a real MariaDB server: connections exclude each other on
// one database and not across databases; two engines on one database take
// turns, so every sale goes out once; a killed agent's lock goes with its
// connection.
#include <signal.h>

#include <map>
#include <set>
#include <thread>

#include "engine/PushLock.h"
#include "faults/FaultFixture.h"
#include "support/Poll.h"

namespace tavelo::faults {
namespace {

using namespace std::chrono_literals;
using testing::PollFor;

constexpr const char* kSalePath = "pharmacy/pushPharmacyOrder";
constexpr const char* kSkipped = "另一个推送程序正在上传，本次跳过";

class PushLockOnMariaDb : public FaultFixture {
 protected:
  // The connection id holding the database's push lock, empty when none.
  std::string Holder(const TTaveloErp& of) {
    const db::Rows rows = database.Query(PushLockHolderSql(of));
    return rows.empty() ? "" : rows.Get(0, "holder");
  }
  static std::string ConnectionId(db::Database& connection) {
    return connection.Query("select connection_id()").row(0).at(0);
  }

  // A new sale of one line of an allowed good.
  void NewSale(int id) {
    const std::string n = std::to_string(id);
    database.Execute("insert into t_retail_order values (" + n + ", 'LS" + n +
                     "', '2020-05-05 11:00:00', 'A', 8, 0, 8, NULL, NULL)");
    database.Execute("insert into t_retail_order_detail values (" + n +
                     ", 1, 1, 'F', 2, 4, 8, 0, 8, 'B9', NULL, NULL, 'A')");
  }
  // How many times each sale went out.
  std::map<std::string, int> SalesSent() {
    std::map<std::string, int> out;
    for (const auto& body : Bodies(kSalePath))
      for (const auto& order : ordered_json::parse(body)) ++out[order["sourceOrderCode"].get<std::string>()];
    return out;
  }
  // The lines of each sale as the platform last received it.
  std::map<std::string, int> SaleLinesSent() {
    std::map<std::string, int> out;
    for (const auto& body : Bodies(kSalePath))
      for (const auto& order : ordered_json::parse(body))
        out[order["sourceOrderCode"].get<std::string>()] = static_cast<int>(order["items"].size());
    return out;
  }
  // Log rows and mark of each sale the database knows.
  std::map<std::string, std::pair<int, std::string>> SalesRecorded() {
    std::map<std::string, std::pair<int, std::string>> out;
    const db::Rows rows = database.Query(
        "select d.BillNo, (select count(*) from taveloSaleOrder l where l.sourceOrderCode = d.BillNo), "
        "ifnull(d.taveloFlag, 'new') from t_retail_order d where d.status = 'A'");
    for (std::size_t i = 0; i < rows.size(); ++i)
      out[rows.row(i).at(0)] = {std::stoi(rows.row(i).at(1)), rows.row(i).at(2)};
    return out;
  }

  // A second engine on a connection of its own, as another agent would be.
  std::unique_ptr<PushEngine> OtherEngine(db::Database& connection) {
    auto other = std::make_unique<PushEngine>(connection, RealPlatformAccess());
    other->SetLocalSettings(local);
    other->platform().platformUrl = sim.baseUrl();
    other->InitialLoad(true);
    return other;
  }
};

TEST_F(PushLockOnMariaDb, OneConnectionPerDatabaseHoldsItAndLetsGo) {
  SetUpDatabase();
  db::OdbcDatabase a, b, elsewhere;
  a.Open(OdbcConnectionString(erp));
  b.Open(OdbcConnectionString(erp));
  // Another database on the same server: a lock of its own.
  const std::string otherName = server.FreshDatabase("t_push_lock_other");
  const TTaveloErp otherErp = server.NfkyErp(otherName);
  elsewhere.Open(OdbcConnectionString(otherErp));

  EXPECT_EQ(Holder(erp), "");
  ASSERT_TRUE(TryPushLock(a, erp));
  EXPECT_FALSE(TryPushLock(b, erp));
  EXPECT_EQ(Holder(erp), ConnectionId(a));
  EXPECT_TRUE(TryPushLock(elsewhere, otherErp));

  ReleasePushLock(a, erp);
  EXPECT_EQ(Holder(erp), "");
  ASSERT_TRUE(TryPushLock(b, erp));
  EXPECT_FALSE(TryPushLock(a, erp));
  // Gone with the connection, however it closes.
  b.Close();
  ASSERT_TRUE(PollFor(10s, [&] { return Holder(erp).empty(); }));
  EXPECT_TRUE(TryPushLock(a, erp));
  ReleasePushLock(a, erp);

  // Names that need quoting, or a digest, lock just the same.
  for (const std::string& odd : std::vector<std::string>{"it's", "a\\b", "销售 库", std::string(80, 'Z')}) {
    SCOPED_TRACE(odd);
    TTaveloErp named = erp;
    named.dbName = odd;
    ASSERT_TRUE(TryPushLock(a, named));
    // MySQL lock names are the server's: a connection in another database
    // is held off just the same.
    EXPECT_FALSE(TryPushLock(elsewhere, named));
    EXPECT_EQ(Holder(named), ConnectionId(a));
    ReleasePushLock(a, named);
    EXPECT_EQ(Holder(named), "");
  }
  server.Exec("", "DROP DATABASE IF EXISTS `" + otherName + "`");
}

// Two agents on one database, each cycle started while the other uploads
// (the platform takes its time with every sale): one cycle runs, the other
// skips; they take turns for 20 rounds, and every sale reaches the platform
// once and is recorded once.
TEST_F(PushLockOnMariaDb, TwoEnginesOnOneDatabaseTakeTurnsAndSendEverySaleOnce) {
  SetUpDatabase();
  MakeEngine();
  db::OdbcDatabase otherConnection;
  const auto other = OtherEngine(otherConnection);
  ASSERT_TRUE(other->minuteTimerEnabled()) << other->RzFieldStatus1();
  sim.Script({{"path", kSalePath}, {"mode", "delay"}, {"delayMs", 600}, {"times", 0}});

  PushEngine* engines[] = {engine.get(), other.get()};
  std::map<PushEngine*, std::map<CycleOutcome, int>> outcomes;
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    NewSale(2000 + 2 * round);
    NewSale(2001 + 2 * round);
    PushEngine& first = *engines[round % 2];
    PushEngine& second = *engines[1 - round % 2];
    const std::size_t salesBefore = sim.Requests(kSalePath).size();
    std::thread running([&first] {
      first.UploadNow();
      first.minuteTimerTimer();
    });
    // The second starts while the platform keeps the first waiting for its
    // sale answer.
    const bool waiting = PollFor(20s, [&] { return sim.Requests(kSalePath).size() > salesBefore; });
    std::string holder;
    if (waiting) {
      holder = Holder(erp);
      second.UploadNow();
      second.minuteTimerTimer();
    }
    running.join();
    ASSERT_TRUE(waiting);
    EXPECT_NE(holder, "");
    ++outcomes[&first][first.lastOutcome()];
    ++outcomes[&second][second.lastOutcome()];
    EXPECT_TRUE(first.lastCycle().Delivered()) << CycleOutcomeText(first.lastOutcome());
    EXPECT_EQ(second.lastOutcome(), CycleOutcome::LockBusy);
    EXPECT_EQ(second.RzFieldStatusMsg(), kSkipped);
    EXPECT_EQ(Holder(erp), "");
  }
  for (PushEngine* e : engines) {
    EXPECT_EQ(outcomes[e][CycleOutcome::BodyRan], kRounds / 2);
    EXPECT_EQ(outcomes[e][CycleOutcome::LockBusy], kRounds / 2);
  }
  EXPECT_NE(DayLog("ErrorLog_").find(kSkipped), std::string::npos);

  // LS302 of the fixture and the 40 new sales: each sent once, marked, and
  // logged with exactly the lines sent.
  const std::map<std::string, int> sent = SalesSent();
  ASSERT_EQ(sent.size(), 41u);
  for (const auto& [code, times] : sent) EXPECT_EQ(times, 1) << code;
  const std::map<std::string, int> lines = SaleLinesSent();
  const auto recorded = SalesRecorded();
  int logRows = 0;
  for (const auto& [code, count] : lines) {
    ASSERT_TRUE(recorded.count(code)) << code;
    EXPECT_EQ(recorded.at(code), (std::pair<int, std::string>{count, "1"})) << code;
    logRows += count;
  }
  EXPECT_EQ(Count("select count(*) from taveloSaleOrder"), logRows);
  // The other documents went once too.
  for (const char* kind : {"stock-in", "stock-out", "sale return"}) {
    SCOPED_TRACE(kind);
    std::set<std::string> codes;
    int bodies = 0;
    for (const auto& body : Bodies(KindNamed(kind).path))
      for (const auto& order : ordered_json::parse(body)) {
        ++bodies;
        codes.insert(order["sourceOrderCode"].get<std::string>());
      }
    EXPECT_EQ(bodies, static_cast<int>(codes.size()));
  }
}

// An agent killed while it uploads holds the lock no longer than its
// connection lives: the other takes it at its next cycle.
TEST_F(PushLockOnMariaDb, AKilledAgentsLockGoesWithItsConnection) {
  SetUpDatabase();
  WriteLocalSettings(local);
  // The killed agent's sale answer never comes back in time.
  sim.Script({{"path", kSalePath}, {"mode", "delay"}, {"delayMs", 60000}, {"times", 1}});

  const std::string output = (home.path() / "killed.txt").string();
  const pid_t pid = SpawnPush({"push-now"}, output);

  // It holds the lock while the platform keeps it waiting for the sale answer.
  ASSERT_TRUE(PollFor(30s, [&] { return !sim.Requests(kSalePath).empty(); })) << testing::ReadBytes(output);
  const std::string holder = Holder(erp);
  ASSERT_NE(holder, "");
  MakeEngine();
  EXPECT_EQ(Cycle(), CycleOutcome::LockBusy);
  EXPECT_EQ(engine->RzFieldStatusMsg(), kSkipped);
  EXPECT_EQ(Holder(erp), holder);

  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  EXPECT_EQ(WaitExit(pid), -SIGKILL);
  // The server notices the closed connection; the next cycle takes the lock.
  ASSERT_TRUE(PollFor(30s, [&] { return Holder(erp).empty(); }));
  EXPECT_EQ(Cycle(), CycleOutcome::BodyRan);
  EXPECT_TRUE(engine->lastCycle().Delivered());
  // The killed agent recorded nothing of the sale; it is recorded once now,
  // with the lines sent.
  EXPECT_EQ(SalesRecorded()["LS302"], (std::pair<int, std::string>{SaleLinesSent()["LS302"], "1"}));
  EXPECT_EQ(Count("select count(*) from taveloSaleOrder"), SaleLinesSent()["LS302"]);
  EXPECT_EQ(Holder(erp), "");
}

}  // namespace
}  // namespace tavelo::faults
