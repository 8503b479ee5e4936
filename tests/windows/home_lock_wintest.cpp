// The program-home lock through LockFileEx: one holder per home, the holder
// readable by the next one, released with the handle.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "support/TempHome.h"
#include "util/HomeLock.h"

namespace tavelo {
namespace {

using namespace std::chrono_literals;
using testing::ReadBytes;
using testing::TempHome;

TEST(HomeLockOnWindows, OneHolderAtATimeAndTheNextAfterItLetsGo) {
  TempHome home;
  HomeLock first = LockHome(home.path(), "tavelo-push run");
  ASSERT_EQ(first.state(), HomeLock::State::Held) << first.Message();
  // Each handle is its own holder, even within one process.
  HomeLock second = LockHome(home.path(), "tavelo-push push-now");
  EXPECT_EQ(second.state(), HomeLock::State::Busy);
  const std::string pid = "pid " + std::to_string(GetCurrentProcessId());
  EXPECT_EQ(second.detail(), pid + ": tavelo-push run");
  EXPECT_NE(second.Message().find("another tavelo-push is working"), std::string::npos) << second.Message();
  // The locked byte lies past the text: anyone can read who holds it.
  EXPECT_EQ(ReadBytes(home.path() / kHomeLockFileName), pid + ": tavelo-push run\r\n");

  first.Release();
  HomeLock third = LockHome(home.path(), "tavelo-push setup");
  EXPECT_TRUE(third.held()) << third.Message();
  EXPECT_EQ(ReadBytes(home.path() / kHomeLockFileName), pid + ": tavelo-push setup\r\n");
}

TEST(HomeLockOnWindows, AWaitEndsWhenTheHolderLetsGo) {
  TempHome home;
  HomeLock first = LockHome(home.path(), "first");
  ASSERT_TRUE(first.held());
  std::thread release([&first] {
    std::this_thread::sleep_for(300ms);
    first.Release();
  });
  const auto start = std::chrono::steady_clock::now();
  HomeLock second = LockHome(home.path(), "second", 10s);
  release.join();
  EXPECT_TRUE(second.held()) << second.Message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(HomeLockOnWindows, AMovedLockKeepsHoldingAndAFileInTheWayFails) {
  TempHome home;
  HomeLock moved;
  {
    HomeLock held = LockHome(home.path(), "x");
    moved = std::move(held);
  }
  EXPECT_TRUE(moved.held());
  EXPECT_EQ(LockHome(home.path(), "y").state(), HomeLock::State::Busy);

  testing::WriteBytes(home.path() / "plain", "not a folder");
  const HomeLock failed = LockHome(home.path() / "plain", "z");
  EXPECT_EQ(failed.state(), HomeLock::State::Failed);
  EXPECT_NE(failed.Message().find("cannot lock the program home"), std::string::npos) << failed.Message();
}

}  // namespace
}  // namespace tavelo
