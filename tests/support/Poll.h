// Bounded waiting in tests.
#pragma once

#include <chrono>
#include <thread>

namespace tavelo::testing {

// Polls until ready() holds or the time is up; false then.
template <class F>
bool PollFor(std::chrono::milliseconds limit, F ready) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace tavelo::testing
