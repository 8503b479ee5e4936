// Pieces shared by the commands that reach the ERP database and the platform.
#pragma once

#include <memory>
#include <ostream>

#include "db/Database.h"
#include "engine/PushEngine.h"

namespace tavelo::cli {

// Status texts as time-stamped lines.
EngineStatusSink PrintStatus(std::ostream& out);
// The ODBC database of the agent, with the driver and time-out of its
// options; the platform time-outs of the same options into transport when given.
std::unique_ptr<db::Database> OpenAgentDatabase(OdbcOptions& odbc, TransportOptions* transport = nullptr);

}  // namespace tavelo::cli
