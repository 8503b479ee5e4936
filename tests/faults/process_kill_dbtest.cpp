// `tavelo-push push-now` killed with SIGKILL while it records an accepted
// upload: the server rolls the open transaction back, so nothing of that
// upload is marked or logged, and the next run sends the same data again.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "faults/FaultFixture.h"

namespace tavelo::faults {
namespace {

using namespace std::chrono_literals;

class PushNowKilled : public FaultFixture {
 protected:
  void SetUp() override {
    SetUpDatabase();
    WriteLocalSettings(local);
  }

  pid_t Spawn(const std::string& outputFile) { return SpawnPush({"push-now"}, outputFile); }
  static int Wait(pid_t pid) { return WaitExit(pid); }

  // Polls until ready() holds; false after the time limit.
  template <class F>
  static bool PollFor(F ready, std::chrono::milliseconds period = 10ms) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      if (ready()) return true;
      std::this_thread::sleep_for(period);
    }
    return false;
  }
};

TEST_F(PushNowKilled, DuringTheSaleTransactionNothingOfTheSaleIsRecorded) {
  // Many new sales, and a log table that takes its time with every row.
  constexpr int kSales = 300;
  std::string orders = "insert into t_retail_order values ", lines = "insert into t_retail_order_detail values ";
  for (int i = 0; i < kSales; ++i) {
    const std::string id = std::to_string(1000 + i);
    orders += std::string(i ? ", " : "") + "(" + id + ", 'LS" + id + "', '2020-05-05 10:00:00', 'A', 8, 0, 8, NULL, NULL)";
    lines += std::string(i ? ", " : "") + "(" + id + ", 1, 1, 'F', 2, 4, 8, 0, 8, 'B1', NULL, NULL, 'A')";
  }
  database.Execute(orders);
  database.Execute(lines);
  database.Execute("create trigger slow_sale_log before insert on taveloSaleOrder for each row set @pause = sleep(0.02)");

  const std::string firstOutput = (home.path() / "first.txt").string();
  const pid_t pid = Spawn(firstOutput);
  ASSERT_TRUE(PollFor([&] { return !sim.Requests("pharmacy/pushPharmacyOrder").empty(); }))
      << testing::ReadBytes(firstOutput);
  // Inside the transaction that records the sale (it takes seconds now):
  // the push-now session has a transaction with marks and rows in it.
  const std::string own = One("select connection_id()");
  std::string session;
  ASSERT_TRUE(PollFor([&] {
    // The server refreshes this table only when it was not read for 0.1 s.
    const db::Rows rows =
        database.Query("select trx_mysql_thread_id, trx_rows_modified from information_schema.innodb_trx");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows.row(i).at(0) != own && std::stoi(rows.row(i).at(1)) >= 10) {
        session = rows.row(i).at(0);
        return true;
      }
    }
    return false;
  }, 200ms)) << testing::ReadBytes(firstOutput);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  EXPECT_EQ(Wait(pid), -SIGKILL);
  // The server notices the closed connection and rolls back.
  ASSERT_TRUE(PollFor([&] {
    return Count("select count(*) from information_schema.processlist where id = " + session) == 0;
  }));

  const std::vector<std::string> sentBefore = Bodies("pharmacy/pushPharmacyOrder");
  ASSERT_EQ(sentBefore.size(), 1u);
  EXPECT_EQ(ordered_json::parse(sentBefore[0]).size(), static_cast<std::size_t>(kSales + 1));  // and LS302
  EXPECT_EQ(RecordedOf(KindNamed("sale")), Recorded{});
  // What was recorded before the kill is whole.
  for (const char* kind : {"stock", "stock-in", "stock-out", "sale return"}) {
    SCOPED_TRACE(kind);
    const UploadKind& k = KindNamed(kind);
    EXPECT_EQ(RecordedOf(k), InBody(k, ordered_json::parse(Bodies(k.path).at(0))));
  }

  // The next run, without the slow log: the same sales again, all recorded.
  database.Execute("drop trigger slow_sale_log");
  sim.ForgetRequests();
  const std::string secondOutput = (home.path() / "second.txt").string();
  ASSERT_EQ(Wait(Spawn(secondOutput)), 0) << testing::ReadBytes(secondOutput);
  const std::vector<std::string> sentAgain = Bodies("pharmacy/pushPharmacyOrder");
  ASSERT_EQ(sentAgain.size(), 1u);
  EXPECT_EQ(sentAgain[0], sentBefore[0]);
  const UploadKind& sale = KindNamed("sale");
  EXPECT_EQ(RecordedOf(sale), InBody(sale, ordered_json::parse(sentAgain[0])));
}

// The exit status tells a script whether the cycle delivered: 3 names the
// upload that did not, 1 says the cycle did not run, 0 that all went.
TEST_F(PushNowKilled, ExitStatusSaysWhetherTheCycleDelivered) {
  const std::string output = (home.path() / "out.txt").string();
  sim.Script({{"path", "pharmacy/pushPharmacyOrder"}, {"mode", "refuse"}, {"times", 1}});
  EXPECT_EQ(Wait(Spawn(output)), 3) << testing::ReadBytes(output);
  EXPECT_NE(testing::ReadBytes(output).find("UploadSaleOrder did not deliver: not accepted"), std::string::npos)
      << testing::ReadBytes(output);

  sim.Script({{"path", "oauth/token"}, {"mode", "refuse"}, {"times", 1}});
  EXPECT_EQ(Wait(Spawn(output)), 1) << testing::ReadBytes(output);
  EXPECT_NE(testing::ReadBytes(output).find("the cycle did not run"), std::string::npos) << testing::ReadBytes(output);

  EXPECT_EQ(Wait(Spawn(output)), 0) << testing::ReadBytes(output);
  const UploadKind& sale = KindNamed("sale");
  EXPECT_EQ(RecordedOf(sale), InBody(sale, ordered_json::parse(Bodies(sale.path).back())));
}

}  // namespace
}  // namespace tavelo::faults
