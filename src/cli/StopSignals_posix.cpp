/*
 * Routes SIGINT and SIGTERM through one C-linkage handler to the shared stop request.
 */
#include <csignal>

#include "cli/StopRequest.h"

namespace tavelo::cli {

namespace {
extern "C" void OnStopSignal(int) { RequestStop(); }
}  // namespace

void WatchStopSignals() {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
}

}  // namespace tavelo::cli
