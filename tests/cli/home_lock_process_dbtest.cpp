// One pusher per program home, as processes: a second push-now refuses at
// once or waits with --wait; run, setup and allow refuse while another has
// the home. Against an nfky database and the local platform.
#include <map>

#include "faults/FaultFixture.h"
#include "support/Poll.h"
#include "util/HomeLock.h"

namespace tavelo::faults {
namespace {

using namespace std::chrono_literals;
using testing::PollFor;

constexpr const char* kSalePath = "pharmacy/pushPharmacyOrder";
constexpr const char* kBusy = "another tavelo-push is working in the program home ";

class HomeLockProcesses : public FaultFixture {
 protected:
  void SetUp() override {
    SetUpDatabase();
    WriteLocalSettings(local);
  }

  // tavelo-push with its output in a file of the home.
  pid_t Spawn(const std::vector<std::string>& args, const std::string& outputName) {
    return SpawnPush(args, Output(outputName));
  }
  static int Wait(pid_t pid) { return WaitExit(pid); }
  std::string Output(const std::string& name) const { return (home.path() / name).string(); }
  std::string Read(const std::string& name) const { return testing::ReadBytes(Output(name)); }

  std::map<std::string, int> SalesSent() {
    std::map<std::string, int> out;
    for (const auto& body : Bodies(kSalePath))
      for (const auto& order : ordered_json::parse(body)) ++out[order["sourceOrderCode"].get<std::string>()];
    return out;
  }
};

// The reproduction: many new sales, the platform slow with the sale answer,
// a second push-now half-way through the first.
TEST_F(HomeLockProcesses, ASecondPushNowRefusesOrWaitsAndEverySaleGoesOnce) {
  constexpr int kSales = 200;
  std::string orders = "insert into t_retail_order values ", lines = "insert into t_retail_order_detail values ";
  for (int i = 0; i < kSales; ++i) {
    const std::string id = std::to_string(1000 + i);
    orders += std::string(i ? ", " : "") + "(" + id + ", 'LS" + id + "', '2020-05-05 10:00:00', 'A', 8, 0, 8, NULL, NULL)";
    lines += std::string(i ? ", " : "") + "(" + id + ", 1, 1, 'F', 2, 4, 8, 0, 8, 'B1', NULL, NULL, 'A')";
  }
  database.Execute(orders);
  database.Execute(lines);
  sim.Script({{"path", kSalePath}, {"mode", "delay"}, {"delayMs", 3000}, {"times", 1}});

  const pid_t first = Spawn({"push-now"}, "first.txt");
  ASSERT_TRUE(PollFor(30s, [&] { return !sim.Requests(kSalePath).empty(); })) << Read("first.txt");
  // At once: refused, exit 1, saying who has the home.
  const pid_t refused = Spawn({"push-now"}, "refused.txt");
  EXPECT_EQ(Wait(refused), 1) << Read("refused.txt");
  EXPECT_NE(Read("refused.txt").find(kBusy + home.path().string() + " (pid " + std::to_string(first) +
                                     ": tavelo-push push-now)"),
            std::string::npos)
      << Read("refused.txt");
  // With --wait: it runs once the first is done, and finds the sales sent.
  const pid_t waiting = Spawn({"push-now", "--wait", "60"}, "waiting.txt");
  EXPECT_EQ(Wait(first), 0) << Read("first.txt");
  EXPECT_EQ(Wait(waiting), 0) << Read("waiting.txt");
  EXPECT_NE(Read("waiting.txt").find("waiting up to 60 s"), std::string::npos) << Read("waiting.txt");
  EXPECT_NE(Read("waiting.txt").find("UploadSaleOrder: nothing to send"), std::string::npos) << Read("waiting.txt");

  const std::map<std::string, int> sent = SalesSent();
  EXPECT_EQ(sent.size(), static_cast<std::size_t>(kSales + 1));  // and LS302
  for (const auto& [code, times] : sent) EXPECT_EQ(times, 1) << code;
  const UploadKind& sale = KindNamed("sale");
  EXPECT_EQ(RecordedOf(sale), InBody(sale, ordered_json::parse(Bodies(kSalePath).at(0))));
}

TEST_F(HomeLockProcesses, EveryCommandThatWritesRefusesAHomeInUse) {
  HomeLock held = LockHome(home.path(), "the test");
  ASSERT_TRUE(held.held());
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {"run", {"run"}, 1, "tavelo-push run: another tavelo-push"},
      {"push-now", {"push-now"}, 1, "tavelo-push push-now: another tavelo-push"},
      {"push-now waiting", {"push-now", "--wait", "1"}, 1, "; waiting up to 1 s"},
      {"setup",
       {"setup", "--erp", "3", "--db-ip", "dsn", "--db-user", "u", "--db-name", "x", "--client-id", "c", "--user-id",
        "1"},
       1, "tavelo-push setup: another tavelo-push"},
      {"allow", {"allow", "medicine", "--all"}, 1, "tavelo-push allow: another tavelo-push"},
      {"push-now, a wait that is not a number", {"push-now", "--wait", "x"}, 2, "usage: tavelo-push push-now"},
      {"push-now, a negative wait", {"push-now", "--wait", "-1"}, 2, "usage: tavelo-push push-now"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Wait(Spawn(c.args, "out.txt")), c.status) << Read("out.txt");
    EXPECT_NE(Read("out.txt").find(c.says), std::string::npos) << Read("out.txt");
    if (c.status == 1) {
      EXPECT_NE(Read("out.txt").find("(pid " + std::to_string(::getpid()) + ": the test)"), std::string::npos)
          << Read("out.txt");
    }
  }
  // Nothing reached the platform, nothing was written to the database.
  EXPECT_TRUE(sim.Requests().empty());
  EXPECT_EQ(Count("select count(*) from taveloStock"), 0);

  // Let go while a push-now waits: it goes ahead.
  const pid_t waiting = Spawn({"push-now", "--wait", "60"}, "waiting.txt");
  ASSERT_TRUE(PollFor(30s, [&] { return Read("waiting.txt").find("waiting up to 60 s") != std::string::npos; }));
  held.Release();
  EXPECT_EQ(Wait(waiting), 0) << Read("waiting.txt");
  EXPECT_EQ(SalesSent(), (std::map<std::string, int>{{"LS302", 1}}));
}

}  // namespace
}  // namespace tavelo::faults
