// tavelo-push status: whether the agent of this program home works, from
// another process: its state file (written by the running agent after each
// cycle), the ERP database (documents waiting and held, the push lock) and
// the home lock. --check answers as a monitoring plugin: one line, and the
// exit code 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.
#include <iostream>
#include <map>

#include <nlohmann/json.hpp>

#include "cli/CliText.h"
#include "cli/Commands.h"
#include "cli/EngineCommands.h"
#include "config/Settings.h"
#include "engine/AgentState.h"
#include "engine/HeldDocuments.h"
#include "model/SqlText.h"
#include "store/Connection.h"
#include "store/PushLockSql.h"
#include "util/Clock.h"
#include "util/HomeLock.h"
#include "util/Numbers.h"
#include "util/Paths.h"
#include "util/Utf8Path.h"

namespace tavelo::cli {

namespace {

using nlohmann::ordered_json;

constexpr const char* kStatusUsage =
    "usage: tavelo-push status [--format text|json] [--check [--max-age HOURS]]\n";

// All argument problems exit with 2, the same number a monitoring caller reads as CRITICAL.
int Usage(const std::string& problem) {
  std::cerr << "tavelo-push status: " << problem << "\n" << kStatusUsage;
  return 2;
}

// The values are the exit codes of --check.
enum CheckCode { kOk = 0, kWarning = 1, kCritical = 2, kUnknown = 3 };
const char* CheckWord(int code) {
  switch (code) {
    case kOk: return "OK";
    case kWarning: return "WARNING";
    case kCritical: return "CRITICAL";
    default: return "UNKNOWN";
  }
}

// A missing key, a null or a non-object gives an empty string; non-string values are serialized,
// so 5 becomes "5" and true becomes "true".
std::string Text(const ordered_json& object, const char* name) {
  if (!object.is_object()) return {};
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// What status found: the state file, the database's side, the locks.
struct Facts {
  // Stays null when ReadAgentState found no state file; Check reads that as UNKNOWN.
  ordered_json state;  // null: no state file
  std::string databaseError;  // empty: reached
  // False only when no ERP kind is set; Check then answers UNKNOWN instead of CRITICAL.
  bool configured = true;
  std::vector<WaitingCount> waiting;
  std::map<std::string, int> held;  // by operation
  int heldTotal = 0;
  std::string homeLock;
  // Left empty when the ERP kind has no holder query.
  std::string pushLock;
};

// The upload's facts in the state file, under its pharmacy or business name.
ordered_json UploadState(const ordered_json& state, const std::string& operation) {
  // Tries the operation's own name, then the business variant built from the text after its first
  // six characters. For example, "UploadStock" also tries "UploadBusinessStock". Names shorter
  // than six characters make substr throw.
  if (!state.is_object() || !state.contains("uploads")) return ordered_json::object();
  const ordered_json& uploads = state["uploads"];
  for (const std::string& name : {operation, "UploadBusiness" + operation.substr(6)})
    if (uploads.contains(name) && uploads[name].is_object()) return uploads[name];
  return ordered_json::object();
}

// Gathers in a fixed order: the state file, the home lock, then the database. It returns early
// once the ERP kind is missing or the connection fails, leaving the later facts empty.
Facts Gather() {
  Facts f;
  f.state = ReadAgentState(AgentStatePath());

  // Only a look: the lock is let go at once when nobody holds it.
  HomeLock probe = LockProgramHome("tavelo-push status");
  // Held means status itself got the lock, so no agent holds it, and it is released at once so it
  // never blocks one. Busy means another process holds it. Any other state is reported by the
  // lock's own message.
  switch (probe.state()) {
    case HomeLock::State::Held:
      f.homeLock = "free";
      probe.Release();
      break;
    case HomeLock::State::Busy:
      f.homeLock = probe.detail().empty() ? "held" : "held by " + probe.detail();
      break;
    default:
      f.homeLock = probe.Message();
  }

  OdbcOptions odbc;
  std::unique_ptr<db::Database> database = OpenAgentDatabase(odbc);
  const TTaveloErp erp = ErpFromLocalSettings(ReadLocalSettings());
  if (erp.ordinal == 0) {
    f.configured = false;
    f.databaseError = "no ERP kind configured (bin/FormLayout.ini)";
    return f;
  }
  try {
    database->Open(OdbcConnectionString(erp, odbc));
  } catch (const std::exception& e) {
    f.databaseError = e.what();
    return f;
  }
  try {
    const std::string holder = PushLockHolderSql(erp);
    if (!holder.empty()) {
      const db::Rows rows = database->Query(holder);
      // The holder query returns a row only while someone holds the push lock.
      if (rows.empty()) {
        f.pushLock = "free";
      } else {
        f.pushLock = "held by connection " + Trim(rows.Get(0, "holder")) + " (" + Trim(rows.Get(0, "holderUser")) +
                     "@" + Trim(rows.Get(0, "holderHost")) + ")";
      }
    }
  } catch (const std::exception& e) {
    // A failing lock query is recorded here only and does not mark the database unreachable.
    f.pushLock = std::string("unknown: ") + e.what();
  }
  try {
    // Each held document adds one to the total, and one to every operation whose held kind matches
    // it.
    for (const auto& d : ListHeldDocuments(*database, erp)) {
      for (const auto& k : HeldKinds())
        if (d.kind == k.kind) ++f.held[k.operation];
      ++f.heldTotal;
    }
  } catch (const std::exception&) {
    // A store without the held table (not yet upgraded) holds nothing.
  }
  try {
    // A failure here sets databaseError even though Open succeeded, so Check reports the database
    // as unreachable.
    f.waiting = CountWaiting(*database, erp);
  } catch (const std::exception& e) {
    f.databaseError = e.what();
  }
  return f;
}

// Hours since a time as written in the state file; negative when unreadable.
double HoursSince(const std::string& text) {
  TimePoint t;
  // Only the first 19 characters, the date and time to the second, are parsed. A time in the
  // future also comes out negative.
  if (text.empty() || !ParseLocalDateTime(text.substr(0, 19), t)) return -1;
  return std::chrono::duration<double, std::ratio<3600>>(Now() - t).count();
}

// The check: the worst that applies, and why.
std::pair<int, std::string> Check(const Facts& f, double maxAgeHours) {
  // Cases are tried in order, and the first that applies decides the code.
  if (!f.configured) return {kUnknown, f.databaseError};
  if (!f.databaseError.empty()) return {kCritical, "database unreachable: " + f.databaseError};
  if (f.state.is_null()) return {kUnknown, "no state file: the agent has not run a cycle in this home"};
  const std::string delivery = Text(f.state, "lastDelivery");
  const double age = HoursSince(delivery);
  if (age < 0) return {kCritical, "no delivery recorded"};
  // The age is truncated for the text: with a 24-hour limit, 30.7 hours reads "no delivery for 30
  // hours".
  if (age > maxAgeHours)
    return {kCritical, "no delivery for " + std::to_string(static_cast<long long>(age)) + " hours (since " + delivery +
                           ")"};
  // Minutes between cycles; 180 is used when the state file has no integer value.
  long long interval = 180;
  if (f.state.contains("intervalMinutes") && f.state["intervalMinutes"].is_number_integer())
    interval = f.state["intervalMinutes"].get<long long>();
  std::string warning;
  if (f.heldTotal > 0) warning = std::to_string(f.heldTotal) + (f.heldTotal == 1 ? " document held" : " documents held");
  // The age in hours times 60 gives minutes. With a 180-minute interval, 6.5 hours is 390 minutes,
  // which exceeds 360 and warns. Both warnings are joined with "; ".
  if (age * 60 > 2.0 * static_cast<double>(interval)) {
    if (!warning.empty()) warning += "; ";
    warning += "last delivery " + delivery + ", more than two intervals ago";
  }
  if (!warning.empty()) return {kWarning, warning};
  return {kOk, "last delivery " + delivery};
}

// Builds one upload entry per held kind. "new" stays -1 when CountWaiting gave no count for that
// operation, for example after a database failure.
ordered_json AsJson(const Facts& f, const std::pair<int, std::string>& check) {
  ordered_json out;
  out["home"] = Utf8FromPath(ProgramHome());
  out["database"] = f.databaseError.empty() ? "reached" : f.databaseError;
  ordered_json uploads = ordered_json::array();
  for (const auto& k : HeldKinds()) {
    ordered_json u;
    u["operation"] = k.operation;
    long long waiting = -1;
    for (const auto& w : f.waiting)
      if (k.operation == std::string(w.operation)) waiting = w.waiting;
    u["new"] = waiting;
    const auto held = f.held.find(k.operation);
    u["held"] = held == f.held.end() ? 0 : held->second;
    const ordered_json s = UploadState(f.state, k.operation);
    u["lastAcceptedTime"] = Text(s, "lastAcceptedTime");
    // Copied as it stands, with 0 when absent.
    u["lastAcceptedCount"] = s.contains("lastAcceptedCount") ? s["lastAcceptedCount"] : ordered_json(0);
    u["lastRefusalTime"] = Text(s, "lastRefusalTime");
    u["lastRefusalMsg"] = Text(s, "lastRefusalMsg");
    uploads.push_back(u);
  }
  out["uploads"] = uploads;
  out["lastCycle"] = f.state.is_object() && f.state.contains("lastCycle") ? f.state["lastCycle"] : ordered_json();
  out["lastDelivery"] = Text(f.state, "lastDelivery");
  out["nextDue"] = Text(f.state, "nextDue");
  out["tokenExpiration"] = Text(f.state, "tokenExpiration");
  out["stateWritten"] = Text(f.state, "written");
  out["homeLock"] = f.homeLock;
  out["pushLock"] = f.pushLock;
  out["check"] = {{"code", check.first}, {"status", CheckWord(check.first)}, {"text", check.second}};
  return out;
}

// Reads only the JSON built by AsJson, so the text and json formats show the same facts.
void PrintText(std::ostream& out, const ordered_json& j) {
  out << "program home: " << Text(j, "home") << "\n";
  out << "database: " << Text(j, "database") << "\n\n";
  std::vector<std::vector<std::string>> rows = {
      {"upload", "new", "held", "last accepted", "count", "last refusal", "platform's message"}};
  for (const auto& u : j["uploads"]) {
    const long long waiting = u["new"].get<long long>();
    // A waiting count of -1 prints as "-", and the accepted count is left blank when no accepted
    // time was recorded.
    rows.push_back({Text(u, "operation"), waiting < 0 ? "-" : std::to_string(waiting), Text(u, "held"),
                    Text(u, "lastAcceptedTime"), Text(u, "lastAcceptedTime").empty() ? "" : Text(u, "lastAcceptedCount"),
                    Text(u, "lastRefusalTime"), Text(u, "lastRefusalMsg")});
  }
  PrintColumns(out, rows);
  out << "\n";
  const ordered_json& cycle = j["lastCycle"];
  if (cycle.is_object()) {
    out << "last cycle: " << Text(cycle, "start") << " - " << Text(cycle, "end") << ": " << Text(cycle, "outcome");
    out << (cycle.value("delivered", false) ? ", delivered" : "") << "\n";
    for (const auto& failure : cycle["failures"])
      out << "  " << Text(failure, "operation") << " did not deliver: " << Text(failure, "reason") << "\n";
  } else {
    out << "last cycle: none recorded (no state file)\n";
  }
  out << "last delivery: " << Text(j, "lastDelivery") << "\n";
  out << "next cycle due: " << Text(j, "nextDue") << "\n";
  out << "token expires: " << Text(j, "tokenExpiration") << "\n";
  out << "home lock: " << Text(j, "homeLock") << "\n";
  out << "push lock: " << Text(j, "pushLock") << "\n";
  out << "check: " << Text(j["check"], "status") << " - " << Text(j["check"], "text") << "\n";
}

}  // namespace

int RunStatusCommand(const std::vector<std::string>& args) {
  std::string format = "text";
  bool check = false;
  double maxAge = 24;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Help is answered wherever it appears, even after other options.
    if (a == "--help" || a == "-h") {
      std::cout << kStatusUsage;
      return 0;
    }
    if (a == "--check") {
      check = true;
    } else if (a == "--format" || a == "--max-age") {
      if (i + 1 >= args.size()) return Usage(a + " needs a value");
      const std::string value = args[++i];
      if (a == "--format") {
        format = value;
        if (format != "text" && format != "json") return Usage("unknown format '" + format + "'");
      } else {
        long long hours = 0;
        // ParseWholeNumber, and then a check that the number is above zero, make only positive
        // whole hours valid.
        if (!ParseWholeNumber(value, hours) || hours <= 0) return Usage("--max-age takes whole hours");
        maxAge = static_cast<double>(hours);
      }
    } else {
      return Usage("unknown argument '" + a + "'");
    }
  }
  const Facts facts = Gather();
  const auto result = Check(facts, maxAge);
  // --check with text prints the single plugin line. With json, the full document is printed, and
  // the check code is still the exit code.
  if (check && format == "text") {
    std::cout << CheckWord(result.first) << " - " << result.second << "\n";
    return result.first;
  }
  const ordered_json j = AsJson(facts, result);
  if (format == "json")
    std::cout << j.dump(2, ' ', false, ordered_json::error_handler_t::replace) << "\n";
  else
    PrintText(std::cout, j);
  // Without --check the command exits 0 whatever the check found.
  return check ? result.first : 0;
}

}  // namespace tavelo::cli
