// The stop request of `run`: it ends the loop between two timer events,
// never inside an upload. Set by the system's stop signals (SIGINT and
// SIGTERM on Linux; Ctrl+C, Ctrl+Break, closing the console and shut-down
// on Windows) and by the Windows service manager.
#pragma once

namespace tavelo::cli {

void RequestStop();
bool StopRequested();
// Routes the system's stop signals to the request (StopSignals_posix.cpp,
// StopSignals_win.cpp).
void WatchStopSignals();

}  // namespace tavelo::cli
