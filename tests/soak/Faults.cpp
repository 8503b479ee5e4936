// The faults the soak injects: one line of the table each.
#include <signal.h>

#include "soak/Soak.h"

namespace tavelo::soak {

namespace {

using nlohmann::ordered_json;

const char* const kUploadPaths[] = {
    "pharmacy/pushPharmacyMedicine", "pharmacy/getPharmacyPushStatus", "pharmacy/pushPharmacyStock",
    "pharmacy/pushPharmacyStockin",  "pharmacy/pushPharmacyReturned",  "pharmacy/pushPharmacyOrderReturned",
    "pharmacy/pushPharmacyOrder",
};
// The uploads that record something, where an exchange is worth catching.
const char* const kRecordingPaths[] = {
    "pharmacy/pushPharmacyStock",          "pharmacy/pushPharmacyStockin", "pharmacy/pushPharmacyReturned",
    "pharmacy/pushPharmacyOrderReturned", "pharmacy/pushPharmacyOrder",
};

std::string AnyPath(Soak& s) {
  const int n = static_cast<int>(std::size(kUploadPaths));
  const int pick = s.Uniform(0, n);  // n: every path
  return pick == n ? "*" : kUploadPaths[pick];
}

// A platform answer for the next few requests of one path (or of any).
void Scripted(Soak& s, FaultEvent& e, ordered_json script) {
  script["path"] = AnyPath(s);
  script["times"] = s.Uniform(1, 3);
  e.detail = script.dump();
  s.Script(script);
}

void Refuse(Soak& s, FaultEvent& e) { Scripted(s, e, {{"mode", "refuse"}, {"code", s.Uniform(1, 500)}, {"msg", "拒收"}}); }
void Http500(Soak& s, FaultEvent& e) { Scripted(s, e, {{"mode", "http500"}}); }
void Malformed(Soak& s, FaultEvent& e) { Scripted(s, e, {{"mode", "malformed"}}); }
void SuccessFalse(Soak& s, FaultEvent& e) { Scripted(s, e, {{"mode", "success-false"}, {"msg", "失败"}}); }
void Drop(Soak& s, FaultEvent& e) { Scripted(s, e, {{"mode", "drop"}}); }

// Accepted, but only after the agent gave up waiting.
void DelayPastTimeout(Soak& s, FaultEvent& e) {
  ordered_json script = {{"mode", "delay"},
                         {"delayMs", s.options().httpTimeoutSeconds * 1000 + s.Uniform(300, 1500)},
                         {"path", kRecordingPaths[s.Uniform(0, std::size(kRecordingPaths) - 1)]},
                         {"times", 1}};
  e.detail = script.dump();
  s.Script(script);
}

// The platform out of service for a while: documents pile up and go as a
// backlog of several requests per upload afterwards.
void PlatformOutage(Soak& s, FaultEvent& e) {
  ordered_json script = {{"path", "*"}, {"mode", "http500"}, {"times", s.Uniform(40, 120)}};
  e.detail = script.dump();
  s.Script(script);
}

// The token service refuses the next renewals (tokens live a few seconds).
void TokenRefusal(Soak& s, FaultEvent& e) {
  ordered_json script = {
      {"path", "oauth/token"}, {"mode", "refuse"}, {"code", 401}, {"msg", "token拒绝"}, {"times", s.Uniform(1, 4)}};
  e.detail = script.dump();
  s.Script(script);
}

// Holds the next exchange of a recording upload (or of any, with "*") on
// the platform for ms, and waits until it is under way; false when none came.
bool CatchExchange(Soak& s, FaultEvent& e, int ms, bool anyPath) {
  const std::string path = anyPath ? "*" : kRecordingPaths[s.Uniform(0, std::size(kRecordingPaths) - 1)];
  const auto before = s.RecordSize();
  s.Script({{"path", path}, {"mode", "delay"}, {"delayMs", ms}, {"times", 1}});
  e.detail = "held " + path + " " + std::to_string(ms) + " ms; ";
  return s.WaitForArrival(before, anyPath ? "" : path, 6000);
}

// The agent in the exchange, when it may be killed (the first one stays
// up when there are several); else any that may.
Agent& ExchangingAgent(Soak& s, FaultEvent& e, bool caught) {
  const int holder = caught ? s.LockHolder() : -1;
  Agent& killable = s.KillableAgent();
  if (holder >= 0 && (s.options().agents == 1 || holder != 0)) {
    e.detail += "agent " + std::to_string(holder) + " in an exchange";
    return s.agents()[holder];
  }
  e.detail += "agent " + std::to_string(killable.index) + (caught ? " (another one was exchanging)" : " (no exchange)");
  return killable;
}

void KillSession(Soak& s, FaultEvent& e) {
  int target = s.Uniform(0, s.options().agents - 1);
  if (s.Uniform(0, 2) > 0 && CatchExchange(s, e, 800, false)) {
    const int holder = s.LockHolder();
    if (holder >= 0) {
      target = holder;
      e.detail += "the lock holder ";
    }
  }
  e.startMs = NowMs();
  const int killed = s.KillSessions(s.agents()[target]);
  e.detail += "agent " + std::to_string(target) + ": " + std::to_string(killed) + " sessions";
}

void ServerRestart(Soak& s, FaultEvent& e) {
  const bool crash = s.Uniform(0, 1) == 1;
  const int downMs = s.Uniform(300, 4000);
  e.startMs = NowMs();
  s.StopServer(crash);
  s.Pause(downMs);
  s.ResumeServer();
  e.detail = std::string(crash ? "crash (SIGKILL)" : "shutdown") + ", down " + std::to_string(downMs) + " ms";
}

void SigkillAgent(Soak& s, FaultEvent& e) {
  const bool caught = s.Uniform(0, 2) > 0 && CatchExchange(s, e, 800, false);
  Agent& agent = ExchangingAgent(s, e, caught);
  e.startMs = NowMs();
  s.SignalAgent(agent, SIGKILL, 5000);
  s.Pause(s.Uniform(100, 2000));
  s.StartAgent(agent);
}

// A stop must end the exchange at once and the agent soon after.
void SigtermExchange(Soak& s, FaultEvent& e) {
  const bool caught = CatchExchange(s, e, 1200, s.Uniform(0, 3) == 0);
  Agent& agent = ExchangingAgent(s, e, caught);
  e.startMs = NowMs();
  const long long took = s.SignalAgent(agent, SIGTERM, 10000);
  e.detail += ", stopped in " + std::to_string(took) + " ms";
  s.Pause(s.Uniform(100, 1000));
  s.StartAgent(agent);
}

// One sale that the platform refuses whenever a request holds it
// (platform-sim's "refuse-codes" rule), from its first upload on: the agent
// holds it back and sends the rest; the checker counts it as held, not lost.
void RefuseCodes(Soak& s, FaultEvent& e) {
  s.RefuseNextSale();
  e.detail = "the next sale";
}

}  // namespace

const std::vector<FaultKind>& FaultKinds() {
  static const std::vector<FaultKind> kinds = {
      // name              weight crash window  inject
      {"refuse",            8,    false,        &Refuse},
      {"http500",           8,    false,        &Http500},
      {"malformed",         6,    false,        &Malformed},
      {"success-false",     4,    false,        &SuccessFalse},
      {"drop",              6,    false,        &Drop},
      {"delay",             5,    false,        &DelayPastTimeout},
      {"token-refusal",     4,    false,        &TokenRefusal},
      {"platform-outage",   2,    false,        &PlatformOutage},
      {"server-restart",    3,    true,         &ServerRestart},
      {"kill-session",      6,    true,         &KillSession},
      {"sigkill-agent",     4,    true,         &SigkillAgent},
      {"sigterm-exchange",  4,    true,         &SigtermExchange},
      {"refuse-codes",      3,    false,        &RefuseCodes},
  };
  return kinds;
}

}  // namespace tavelo::soak
