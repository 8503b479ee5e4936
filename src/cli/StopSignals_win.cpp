#include <windows.h>

#include "cli/StopRequest.h"

namespace tavelo::cli {

namespace {

// Runs on a thread of its own. For a close or a shut-down Windows ends the
// process when the handler returns, so it waits (within the few seconds
// Windows grants) for the loop to let go of the database.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      RequestStop();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      RequestStop();
      Sleep(4000);
      return TRUE;
    case CTRL_LOGOFF_EVENT:
      // Only services see it, when any user logs off: not a reason to stop.
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void WatchStopSignals() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace tavelo::cli
