// Pieces shared by the commands that drive the push engine (run, push-now).
#pragma once

#include <memory>
#include <ostream>

#include "db/Database.h"
#include "engine/PushEngine.h"

namespace tavelo::cli {

// Status texts as time-stamped lines.
EngineStatusSink PrintStatus(std::ostream& out);
// The ODBC database of the agent, with the driver and time-out of its options.
std::unique_ptr<db::Database> OpenAgentDatabase(OdbcOptions& odbc);
// The platform time-outs of the agent's options.
TransportOptions AgentTransportOptions();

}  // namespace tavelo::cli
