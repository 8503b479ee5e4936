// Pieces shared by the commands that reach the ERP database and the platform.
#pragma once

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include "db/Database.h"
#include "engine/PushEngine.h"
#include "util/HomeLock.h"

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

// The program home for this command alone (run, push-now, setup, allow),
// waiting up to `wait` while another process has it. When it is not held,
// says why on standard error; the command then ends with kExitNotRun.
HomeLock LockHomeFor(const std::string& command, std::chrono::milliseconds wait = std::chrono::milliseconds(0));

}  // namespace tavelo::cli
