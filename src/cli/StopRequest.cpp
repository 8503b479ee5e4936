#include "cli/StopRequest.h"

#include <atomic>

namespace tavelo::cli {

namespace {
std::atomic<bool> gStopRequested{false};
}  // namespace

void RequestStop() { gStopRequested = true; }
bool StopRequested() { return gStopRequested; }

}  // namespace tavelo::cli
