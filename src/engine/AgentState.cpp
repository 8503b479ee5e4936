/*
 * Builds the agent's state object from the engine's last cycle, timers and upload facts, merged
 * over the previous file's object. ReadAgentState gives null for a missing or invalid file, so
 * AgentState then starts empty. WriteAgentState reads, merges and replaces the file in that order.
 */
#include "engine/AgentState.h"

#include <fstream>
#include <iterator>

#include "util/Clock.h"
#include "util/FileAccess.h"
#include "util/Paths.h"

namespace tavelo {

using nlohmann::ordered_json;

namespace {

// The later of two times as written ("YYYY-MM-DD HH:MM:SS" sorts as text).
std::string Later(const std::string& a, const std::string& b) { return a > b ? a : b; }

// Empty text when object is not an object, lacks the name or holds a non-string there, so a null
// previous state is accepted.
std::string Text(const ordered_json& object, const char* name) {
  if (!object.is_object()) return {};
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::filesystem::path AgentStatePath() { return ProgramHome() / kAgentStateFileName; }

ordered_json AgentState(const PushEngine& engine, const ordered_json& previous) {
  const TimePoint now = Now();
  const CycleReport& cycle = engine.lastCycle();
  // Business mode is chosen by the pf timer or the ERP ordinal. It decides which limit, enabled
  // flag and tick are reported.
  const bool business = engine.pfTimerEnabled() || engine.erp().ordinal == kBusinessOrdinal;
  ordered_json state;
  state["written"] = FormatLocalDateTime(now);
  state["erp"] = engine.erp().code;
  state["database"] = engine.erp().dbName;
  state["mode"] = business ? "business" : "pharmacy";
  const int limit = business ? engine.pfLimit() : engine.minuteLimit();
  state["intervalMinutes"] = limit;

  ordered_json last;
  last["start"] = engine.lastCycleStart();
  last["end"] = engine.lastCycleEnd();
  last["outcome"] = CycleOutcomeText(cycle.outcome);
  last["delivered"] = cycle.Delivered();
  last["failures"] = ordered_json::array();
  for (const auto& f : cycle.failures) last["failures"].push_back({{"operation", f.operation}, {"reason", f.reason}});
  last["stopped"] = cycle.stopped;
  state["lastCycle"] = last;

  // The last delivery: the end of a cycle whose every upload was accepted
  // or had nothing to send (held documents aside), so that one upload
  // refused for hours shows although the others go.
  std::string delivery = Text(previous, "lastDelivery");
  // The previous lastDelivery stays unless this cycle delivered. Later keeps whichever text sorts
  // higher.
  if (cycle.Delivered()) delivery = Later(delivery, engine.lastCycleEnd());
  state["lastDelivery"] = delivery;

  const bool enabled = business ? engine.pfTimerEnabled() : engine.minuteTimerEnabled();
  if (enabled) {
    // One event a minute; the cycle runs at the event after the threshold.
    const int tick = business ? engine.pfTick() : engine.minuteTick();
    // Example: limit 10 and tick 7 give now plus 4 minutes. A tick past the limit gives 1 minute.
    state["nextDue"] = FormatLocalDateTime(now + std::chrono::minutes(std::max(0, limit - tick) + 1));
  } else {
    state["nextDue"] = "";
  }
  const TTaveloPlatform& platform = engine.platform();
  // No token gives an empty expiration rather than a formatted time.
  state["tokenExpiration"] = platform.token.empty() ? "" : FormatLocalDateTime(platform.tokenExpiration);

  // Starts from the old uploads, so operations the engine has not reported, and earlier accept or
  // refusal times, survive. Only non-empty facts overwrite them; held is always overwritten.
  ordered_json uploads = previous.is_object() && previous.contains("uploads") && previous["uploads"].is_object()
                             ? previous["uploads"]
                             : ordered_json::object();
  for (const auto& [operation, facts] : engine.uploadFacts()) {
    ordered_json& u = uploads[operation];
    if (!u.is_object()) u = ordered_json::object();
    if (!facts.lastAcceptedTime.empty()) {
      u["lastAcceptedTime"] = facts.lastAcceptedTime;
      u["lastAcceptedCount"] = facts.lastAcceptedCount;
    }
    if (!facts.lastRefusalTime.empty()) {
      u["lastRefusalTime"] = facts.lastRefusalTime;
      u["lastRefusalMsg"] = facts.lastRefusalMsg;
    }
    u["held"] = facts.held;
  }
  state["uploads"] = uploads;
  return state;
}

ordered_json ReadAgentState(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file gives null.
  if (!in) return nullptr;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Parsing without exceptions marks bad text as discarded; a non-object is dropped too.
  ordered_json state = ordered_json::parse(text, nullptr, false);
  if (state.is_discarded() || !state.is_object()) return nullptr;
  return state;
}

void WriteAgentState(const PushEngine& engine, const std::filesystem::path& path) {
  const ordered_json state = AgentState(engine, ReadAgentState(path));
  // Indented by 2; invalid UTF-8 is replaced instead of making dump throw.
  ReplaceFileContents(path, state.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n", false);
}

}  // namespace tavelo
