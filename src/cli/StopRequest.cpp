#include "cli/StopRequest.h"

namespace tavelo::cli {

namespace {
// Lives for the whole process: a signal handler may set it at any time.
std::atomic<bool> gStopRequested{false};
}  // namespace

void RequestStop() { gStopRequested = true; }
bool StopRequested() { return gStopRequested; }

std::shared_ptr<std::atomic<bool>> StopRequestFlag() {
  // Shares the process-wide flag without owning it.
  return std::shared_ptr<std::atomic<bool>>(std::shared_ptr<void>(), &gStopRequested);
}

}  // namespace tavelo::cli
