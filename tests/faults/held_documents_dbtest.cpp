// One document the platform refuses never holds the others back: on an nfky
// database with 2,500 new sales (bound 1,000), against the local platform
// that refuses every request holding one poisoned sale. The refused request
// is split in halves until that sale is found alone; it is held, the others
// are recorded and sent once. A refusal of everything, a failed exchange and
// ISOLATEREFUSED=0 keep the behaviour without isolation. The state file and
// `tavelo-push status --check` after each.
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "config/IniFile.h"
#include "engine/AgentState.h"
#include "faults/FaultFixture.h"

namespace tavelo::faults {
namespace {

constexpr const char* kSalePath = "pharmacy/pushPharmacyOrder";
constexpr const char* kPoison = "LB01234";  // in the second request of three
constexpr const char* kReason = "药品未备案";

class HeldDocuments : public FaultFixture {
 protected:
  void SetUp() override {
    SetUpDatabase();
    AddSaleBacklog();
    std::string bound = "1000";
    IniValue(kAgentSection, "maxElementsPerPost", bound, IniMode::Write);
    WriteLocalSettings(local);  // for the tavelo-push children
  }

  void Start() {
    MakeEngine();
    engine->SetStateFile(home.path() / kAgentStateFileName);
    engine->SetUploadObserver([this](const UploadReport& r) {
      if (r.operation == "UploadSaleOrder") sale = r;
    });
  }

  void Poison(const std::vector<std::string>& codes, const std::string& path = kSalePath) {
    sim.Script({{"path", path}, {"mode", "refuse-codes"}, {"codes", codes}, {"msg", kReason}});
  }
  // Forgets the scripts and the requests, keeps the tokens.
  void PlatformKnowsEverything() { sim.ForgetRequests(); }

  std::vector<std::vector<std::string>> SaleRequests() {
    std::vector<std::vector<std::string>> out;
    for (const auto& body : Bodies(kSalePath)) {
      std::vector<std::string> codes;
      for (const auto& order : ordered_json::parse(body)) codes.push_back(order["sourceOrderCode"].get<std::string>());
      out.push_back(codes);
    }
    return out;
  }
  // How often each sale went in a request the platform accepted (all but
  // those holding a refused code).
  std::map<std::string, int> AcceptedSends(const std::set<std::string>& refused) {
    std::map<std::string, int> sends;
    for (const auto& request : SaleRequests()) {
      if (std::any_of(request.begin(), request.end(), [&](const std::string& c) { return refused.count(c) > 0; }))
        continue;
      for (const auto& code : request) ++sends[code];
    }
    return sends;
  }
  int Marked() { return Count("select count(*) from t_retail_order where id > 1000 and taveloFlag=1"); }
  std::string MarkOf(const std::string& code) {
    return One("select ifnull(taveloFlag, 'null') from t_retail_order where billNo='" + code + "'");
  }
  int Logged() { return Count("select count(*) from taveloSaleOrder"); }
  int LoggedTwice() {
    return Count("select count(*) from (select sourceOrderCode from taveloSaleOrder group by sourceOrderCode "
                 "having count(*) > 1) x");
  }
  int HeldRows() { return Count("select count(*) from taveloHeld"); }
  // kind|code|tries|msg|releaseFlag of the one held row.
  std::string HeldRow() {
    return One("select concat_ws('|', heldKind, heldCode, tries, platformMsg, releaseFlag) from taveloHeld");
  }

  struct Run {
    int exit;
    std::string output;
  };
  Run Push(const std::vector<std::string>& args) {
    const std::string file = (home.path() / "child.txt").string();
    const int exit = WaitExit(SpawnPush(args, file));
    return {exit, testing::ReadBytes(file)};
  }
  ordered_json State() { return ReadAgentState(home.path() / kAgentStateFileName); }

  UploadReport sale;
};

TEST_F(HeldDocuments, OnePoisonedSaleIsHeldAndEveryOtherGoesOnceInTheSameCycle) {
  Start();
  Poison({kPoison});
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan) << engine->RzFieldStatusMsg();
  EXPECT_TRUE(engine->lastCycle().Delivered());

  // 2,499 recorded, each sent once in an accepted request; the poisoned one
  // never marked.
  const auto sends = AcceptedSends({kPoison});
  EXPECT_EQ(sends.size(), 2499u);
  EXPECT_TRUE(std::all_of(sends.begin(), sends.end(), [](const auto& s) { return s.second == 1; }));
  EXPECT_EQ(sends.count(kPoison), 0u);
  EXPECT_EQ(Marked(), 2499);
  EXPECT_EQ(Logged(), 2499);
  EXPECT_EQ(LoggedTwice(), 0);
  EXPECT_EQ(MarkOf(kPoison), "null");

  // Held with its reason; the extra requests within the budget.
  EXPECT_EQ(HeldRow(), std::string("saleOrder|") + kPoison + "|1|" + kReason + "|0");
  EXPECT_EQ(sale.held, 1);
  EXPECT_EQ(sale.failure, "");
  EXPECT_GT(sale.extraRequests, 0);
  EXPECT_LE(sale.extraRequests, 32);
  EXPECT_EQ(sale.requests, 3 + sale.extraRequests);
  RecordProperty("extraRequests", sale.extraRequests);
  EXPECT_EQ(static_cast<int>(SaleRequests().size()), sale.requests);
  const auto requests = SaleRequests();
  EXPECT_NE(std::find(requests.begin(), requests.end(), std::vector<std::string>{kPoison}), requests.end())
      << "never refused alone";
  EXPECT_NE(DayLog("FailLog_").find(std::string(kPoison) + " 暂缓上传: " + kReason), std::string::npos);

  // The state file, then status from another process: a warning for the held sale.
  const ordered_json state = State();
  ASSERT_TRUE(state.is_object());
  EXPECT_TRUE(state["lastCycle"]["delivered"].get<bool>());
  EXPECT_EQ(state["uploads"]["UploadSaleOrder"]["lastRefusalMsg"], kReason);
  EXPECT_EQ(state["uploads"]["UploadSaleOrder"]["held"], 1);
  EXPECT_NE(state["lastDelivery"].get<std::string>(), "");
  const Run check = Push({"status", "--check"});
  EXPECT_EQ(check.exit, 1) << check.output;
  EXPECT_EQ(check.output, "WARNING - 1 document held\n");
  // The screen: the sales' line with the held one and the platform's reason.
  const Run screen = Push({"status"});
  EXPECT_EQ(screen.exit, 0) << screen.output;
  std::string salesLine;
  for (std::size_t at = 0, end; at < screen.output.size(); at = end + 1) {
    end = screen.output.find('\n', at);
    if (end == std::string::npos) end = screen.output.size();
    if (screen.output.compare(at, 16, "UploadSaleOrder ") == 0) salesLine = screen.output.substr(at, end - at);
  }
  EXPECT_NE(salesLine.find(" 1  "), std::string::npos) << salesLine;  // new: the held one
  EXPECT_NE(salesLine.find(kReason), std::string::npos) << salesLine;
  EXPECT_NE(screen.output.find("check: WARNING - 1 document held"), std::string::npos) << screen.output;
  EXPECT_NE(screen.output.find("push lock: free"), std::string::npos) << screen.output;
  const Run held = Push({"held", "--format", "json"});
  EXPECT_EQ(held.exit, 0) << held.output;
  const ordered_json list = ordered_json::parse(held.output);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["kind"], "saleOrder");
  EXPECT_EQ(list[0]["code"], kPoison);
  EXPECT_EQ(list[0]["tries"], 1);
  EXPECT_EQ(list[0]["msg"], kReason);

  // The next cycle leaves it out, not due for a day, even with a platform
  // that would take it now.
  PlatformKnowsEverything();
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan);
  EXPECT_TRUE(SaleRequests().empty());
  EXPECT_EQ(HeldRow(), std::string("saleOrder|") + kPoison + "|1|" + kReason + "|0");
}

TEST_F(HeldDocuments, AHeldSaleIsTriedAloneWhenDueAndRecordedOnceWhenAccepted) {
  Start();
  Poison({kPoison});
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan);
  ASSERT_EQ(HeldRows(), 1);

  // A day later, still refused: tried alone, one try more.
  database.Execute("update taveloHeld set lastTime = timestampadd(hour, -25, lastTime)");
  PlatformKnowsEverything();
  Poison({kPoison});
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan);
  EXPECT_EQ(SaleRequests(), (std::vector<std::vector<std::string>>{{kPoison}}));
  EXPECT_EQ(HeldRow(), std::string("saleOrder|") + kPoison + "|2|" + kReason + "|0");
  EXPECT_EQ(sale.failure, "");  // a held sale refused again is no failure of the upload
  EXPECT_EQ(MarkOf(kPoison), "null");

  // Released while the platform still refuses: the release is kept until tried.
  const Run unknown = Push({"held", "release", "NOPE"});
  EXPECT_EQ(unknown.exit, 1);
  EXPECT_NE(unknown.output.find("NOPE is not held"), std::string::npos) << unknown.output;
  const Run release = Push({"held", "release", kPoison});
  EXPECT_EQ(release.exit, 0) << release.output;
  EXPECT_EQ(HeldRow(), std::string("saleOrder|") + kPoison + "|2|" + kReason + "|1");

  // The platform knows the medicine now: the next cycle sends it alone at
  // once, records it, and it leaves the list.
  PlatformKnowsEverything();
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan);
  EXPECT_EQ(SaleRequests(), (std::vector<std::vector<std::string>>{{kPoison}}));
  EXPECT_EQ(MarkOf(kPoison), "1");
  EXPECT_EQ(Marked(), 2500);
  EXPECT_EQ(Logged(), 2500);
  EXPECT_EQ(LoggedTwice(), 0);
  EXPECT_EQ(HeldRows(), 0);
  EXPECT_TRUE(engine->lastCycle().Delivered());

  const Run check = Push({"status", "--check"});
  EXPECT_EQ(check.exit, 0) << check.output;
  EXPECT_EQ(check.output.rfind("OK - last delivery ", 0), 0u) << check.output;
  const ordered_json status = ordered_json::parse(Push({"status", "--format", "json"}).output);
  ASSERT_EQ(status["uploads"].size(), 5u);
  const ordered_json& sales = status["uploads"][4];
  EXPECT_EQ(sales["operation"], "UploadSaleOrder");
  EXPECT_EQ(sales["new"], 0);
  EXPECT_EQ(sales["held"], 0);
  EXPECT_EQ(sales["lastAcceptedCount"], 1);
  EXPECT_EQ(status["homeLock"], "free");
  EXPECT_EQ(status["pushLock"], "free");
  EXPECT_EQ(status["check"]["code"], 0);
}

TEST_F(HeldDocuments, ARefusalOfEverythingHoldsNothing) {
  Start();
  sim.Script({{"path", kSalePath}, {"mode", "refuse"}, {"msg", "系统维护"}});
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan);
  const CycleReport& cycle = engine->lastCycle();
  ASSERT_EQ(cycle.failures.size(), 1u);
  EXPECT_EQ(cycle.failures[0].operation, "UploadSaleOrder");
  EXPECT_EQ(cycle.failures[0].reason.rfind("not accepted: ", 0), 0u) << cycle.failures[0].reason;
  EXPECT_EQ(sale.result, 0);
  EXPECT_EQ(sale.held, 0);
  EXPECT_LE(sale.extraRequests, 32);
  RecordProperty("extraRequests", sale.extraRequests);
  EXPECT_EQ(Marked(), 0);
  EXPECT_EQ(Logged(), 0);
  EXPECT_EQ(HeldRows(), 0);
  // The first request only: later ones are not sent after it.
  for (const auto& request : SaleRequests()) EXPECT_LT(request.back(), std::string("LB01001"));

  // No cycle delivered everything: critical.
  EXPECT_FALSE(State()["lastCycle"]["delivered"].get<bool>());
  EXPECT_EQ(State()["lastDelivery"], "");
  const Run check = Push({"status", "--check"});
  EXPECT_EQ(check.exit, 2) << check.output;
  EXPECT_EQ(check.output, "CRITICAL - no delivery recorded\n");
}

TEST_F(HeldDocuments, ARefusalThatDoesNotRepeatLetsTheHalvesGoAtOnce) {
  Start();
  sim.Script({{"path", kSalePath}, {"mode", "refuse"}, {"msg", "稍后再试"}, {"times", 1}});
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan);
  EXPECT_TRUE(engine->lastCycle().Delivered());
  // The first request refused, its two halves accepted, then the rest.
  const auto requests = SaleRequests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].size(), 1000u);
  EXPECT_EQ(requests[1].size(), 500u);
  EXPECT_EQ(requests[2].size(), 500u);
  EXPECT_EQ(sale.extraRequests, 2);
  EXPECT_EQ(Marked(), 2500);
  EXPECT_EQ(LoggedTwice(), 0);
  EXPECT_EQ(HeldRows(), 0);
}

TEST_F(HeldDocuments, AFailedExchangeOrATokenRefusalIsNeverSplit) {
  struct Case {
    const char* name;
    ordered_json script;
  };
  const Case cases[] = {
      {"HTTP 500", {{"path", kSalePath}, {"mode", "http500"}}},
      {"connection dropped", {{"path", kSalePath}, {"mode", "drop"}}},
      {"malformed answer", {{"path", kSalePath}, {"mode", "malformed"}}},
      {"token refused", {{"path", kSalePath}, {"mode", "refuse"}, {"code", 401}, {"msg", "token无效或已过期"}}},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformKnowsEverything();
    sim.Script(c.script);
    ASSERT_EQ(Cycle(), CycleOutcome::BodyRan);
    EXPECT_EQ(SaleRequests().size(), 1u);
    EXPECT_EQ(sale.extraRequests, 0);
    EXPECT_NE(sale.failure, "");
    EXPECT_EQ(Marked(), 0);
    EXPECT_EQ(HeldRows(), 0);
  }
  EXPECT_EQ(Push({"status", "--check"}).exit, 2);
}

TEST_F(HeldDocuments, IsolationOffKeepsARefusedRequestWhole) {
  std::string off = "0";
  IniValue(kAgentSection, "isolateRefused", off, IniMode::Write);
  Start();
  EXPECT_FALSE(engine->isolation().enabled);
  Poison({kPoison});
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan);
  // The first request accepted, the second refused, the upload ends.
  const auto requests = SaleRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].size(), 1000u);
  EXPECT_EQ(Marked(), 1000);
  EXPECT_EQ(HeldRows(), 0);
  EXPECT_EQ(sale.extraRequests, 0);
  EXPECT_EQ(sale.held, 0);
  EXPECT_NE(sale.failure, "");

  // And so at every cycle, whole.
  PlatformKnowsEverything();
  Poison({kPoison});
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan);
  ASSERT_EQ(SaleRequests().size(), 1u);
  EXPECT_EQ(SaleRequests()[0].size(), 1000u);
  EXPECT_EQ(Marked(), 1000);
  // Never delivered everything: critical, nothing held.
  EXPECT_EQ(Push({"status", "--check"}).output, "CRITICAL - no delivery recorded\n");
}

TEST_F(HeldDocuments, ARefusedCatalogueEntryIsHeldAndTheCycleGoesOn) {
  Start();
  Poison({"G002"}, "pharmacy/pushPharmacyMedicine");
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan) << engine->RzFieldStatusMsg();
  EXPECT_EQ(One("select concat_ws('|', heldKind, heldCode, tries) from taveloHeld"), "medicine|G002|1");
  EXPECT_EQ(One("select uploadFlag from taveloMedicine where medicineCode='G002'"), "0");
  EXPECT_EQ(One("select uploadFlag from taveloMedicine where medicineCode='G001'"), "1");
  EXPECT_EQ(Marked(), 2500);  // the sales are of G001
}

TEST_F(HeldDocuments, StatusCheckWithoutStateFileOrDatabase) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<std::string> args;
    int exit;
    std::string firstWords;
  };
  const auto state = [this](int hoursAgo) {
    ordered_json s;
    s["lastDelivery"] = FormatLocalDateTime(Now() - std::chrono::hours(hoursAgo));
    s["intervalMinutes"] = 180;
    std::ofstream(home.path() / kAgentStateFileName) << s.dump();
  };
  const Case cases[] = {
      {"no state file", [] {}, {"status", "--check"}, 3, "UNKNOWN - no state file"},
      {"delivered an hour ago", [&] { state(1); }, {"status", "--check"}, 0, "OK - last delivery"},
      {"seven hours ago", [&] { state(7); }, {"status", "--check"}, 1, "WARNING - last delivery"},
      {"thirty hours ago", [&] { state(30); }, {"status", "--check"}, 2, "CRITICAL - no delivery for 30 hours"},
      {"thirty hours, 48 allowed", [&] { state(30); }, {"status", "--check", "--max-age", "48"}, 1, "WARNING"},
      {"database unreachable",
       [&] {
         state(1);
         LocalSettings broken = local;
         broken.dbIp = "no-such-data-source";
         WriteLocalSettings(broken);
       },
       {"status", "--check"},
       2,
       "CRITICAL - database unreachable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    const Run run = Push(c.args);
    EXPECT_EQ(run.exit, c.exit) << run.output;
    EXPECT_EQ(run.output.rfind(c.firstWords, 0), 0u) << run.output;
  }
}

}  // namespace
}  // namespace tavelo::faults
