// Pieces shared by the commands that reach the ERP database and the platform.
#pragma once

#include <memory>
#include <ostream>

#include "db/Database.h"
#include "engine/PushEngine.h"

namespace tavelo::cli {

inline constexpr int kExitDelivered = 0;
inline constexpr int kExitNotRun = 1;
inline constexpr int kExitUploadFailed = 3;

// Status texts as time-stamped lines.
EngineStatusSink PrintStatus(std::ostream& out);
// The ODBC database of the agent, with the driver and time-out of its
// options; the platform time-outs of the same options into transport when given.
// After a timer event that was due: prints why the cycle did not run or
// which uploads did not deliver. Returns the exit status of push-now:
// 0 delivered, 1 not run, 3 ran with a failed upload.
int ReportCycle(std::ostream& out, const PushEngine& engine);

std::unique_ptr<db::Database> OpenAgentDatabase(OdbcOptions& odbc, TransportOptions* transport = nullptr);

}  // namespace tavelo::cli
