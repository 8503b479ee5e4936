// The running agent's state file: what `tavelo-push status` shows from
// another process, and after a restart. The agent (run, the service, the
// desktop program's engine) replaces it after every cycle event that was
// due, a whole file at a time; facts the new run has not seen yet (the last
// acceptance of an upload before a restart) are kept from the old file.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/PushEngine.h"

namespace tavelo {

inline constexpr const char* kAgentStateFileName = "tavelo-push-state.json";
// HOME/tavelo-push-state.json
std::filesystem::path AgentStatePath();

// The state of the engine, merged over the previous state (null or an object).
nlohmann::ordered_json AgentState(const PushEngine& engine, const nlohmann::ordered_json& previous);
// Reads the file; null when it is missing or not JSON.
nlohmann::ordered_json ReadAgentState(const std::filesystem::path& path);
// Replaces the file (temporary, then rename). Throws std::runtime_error.
void WriteAgentState(const PushEngine& engine, const std::filesystem::path& path);

}  // namespace tavelo
