// The stop request of `run`: it ends the loop between two timer events,
// never inside an upload. Set by the system's stop signals (SIGINT and
// SIGTERM on Linux; Ctrl+C, Ctrl+Break, closing the console and shut-down
// on Windows) and by the Windows service manager.
#pragma once

#include <atomic>
#include <memory>

namespace tavelo::cli {

void RequestStop();
bool StopRequested();
// The same request as a flag for the engine and the transport, so that a
// stop also ends a platform exchange under way (as a failed exchange:
// nothing is recorded and the next run sends the data again).
std::shared_ptr<std::atomic<bool>> StopRequestFlag();
// Routes the system's stop signals to the request (StopSignals_posix.cpp,
// StopSignals_win.cpp).
void WatchStopSignals();

}  // namespace tavelo::cli
