// The program home's lock: one holder at a time, across processes and within
// one, gone with its holder however that ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/TempHome.h"
#include "util/HomeLock.h"

namespace tavelo {
namespace {

using namespace std::chrono_literals;

TEST(HomeLock, OneHolderAtATimeAndTheNextAfterItLetsGo) {
  testing::TempHome home;
  HomeLock first = LockHome(home.path(), "tavelo-push run");
  ASSERT_TRUE(first.held()) << first.Message();
  EXPECT_EQ(first.file(), home.path() / kHomeLockFileName);

  // A second open of the file is a second holder, even in this process.
  const HomeLock second = LockHome(home.path(), "tavelo-push push-now");
  EXPECT_EQ(second.state(), HomeLock::State::Busy);
  // The busy result names the holder as it reads from the lock file: the pid and the purpose text
  // the first LockHome gave, here this very process.
  EXPECT_EQ(second.detail(), "pid " + std::to_string(::getpid()) + ": tavelo-push run");
  EXPECT_NE(second.Message().find("another tavelo-push is working in the program home " + home.path().string()),
            std::string::npos)
      << second.Message();

  // After Release, first reports held() false, and the same home can be taken again.
  first.Release();
  EXPECT_FALSE(first.held());
  HomeLock third = LockHome(home.path(), "tavelo-push allow");
  EXPECT_TRUE(third.held()) << third.Message();

  // Moving hands the lock over; the moved-from object lets nothing go.
  HomeLock moved = std::move(third);
  EXPECT_FALSE(third.held());
  EXPECT_TRUE(moved.held());
  // A fresh attempt still finds the home busy, so the lock went along with the move into moved.
  EXPECT_EQ(LockHome(home.path(), "x").state(), HomeLock::State::Busy);
}

TEST(HomeLock, AWaitEndsWhenTheHolderLetsGo) {
  testing::TempHome home;
  HomeLock holder = LockHome(home.path(), "tavelo-push run");
  ASSERT_TRUE(holder.held());
  // The holder lets go from another thread after 300 ms while the main thread waits in LockHome
  // with a 30 s limit. The wait must end with the lock held.
  std::thread release([&] {
    std::this_thread::sleep_for(300ms);
    holder.Release();
  });
  const HomeLock waiter = LockHome(home.path(), "tavelo-push push-now", 30s);
  release.join();
  EXPECT_TRUE(waiter.held()) << waiter.Message();
}

// A holder killed with SIGKILL cannot let go itself: the system does.
TEST(HomeLock, GoesWithAKilledProcess) {
  testing::TempHome home;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child takes the lock and reports through the pipe whether it got it. It then blocks in
  // pause forever, so only the kill ends it.
  if (child == 0) {
    const HomeLock lock = LockHome(home.path(), "child");
    const char state = lock.held() ? 'y' : 'n';
    if (::write(ready[1], &state, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char state = 0;
  // Reading the byte makes the parent wait until the child holds the lock before it tests
  // anything.
  ASSERT_EQ(::read(ready[0], &state, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(state, 'y');

  const HomeLock whileAlive = LockHome(home.path(), "parent");
  EXPECT_EQ(whileAlive.state(), HomeLock::State::Busy);
  EXPECT_EQ(whileAlive.detail(), "pid " + std::to_string(child) + ": child");

  ASSERT_EQ(::kill(child, SIGKILL), 0);
  // waitpid reaps the child, so the child is gone before the next attempt.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const HomeLock afterwards = LockHome(home.path(), "parent");
  EXPECT_TRUE(afterwards.held()) << afterwards.Message();
}

TEST(HomeLock, AHomeThatCannotHoldTheFileFailsWithTheReason) {
  testing::TempHome home;
  const std::filesystem::path notAFolder = home.path() / "plain-file";
  testing::WriteBytes(notAFolder, "x");
  const HomeLock lock = LockHome(notAFolder, "tavelo-push run");
  EXPECT_EQ(lock.state(), HomeLock::State::Failed);
  EXPECT_FALSE(lock.held());
  EXPECT_NE(lock.Message().find("cannot lock the program home " + notAFolder.string()), std::string::npos)
      << lock.Message();
  // The detail carries the system's own error text for a path component that is a plain file.
  EXPECT_NE(lock.detail().find("Not a directory"), std::string::npos) << lock.detail();
}

TEST(HomeLock, AMissingHomeIsCreated) {
  testing::TempHome home;
  const std::filesystem::path fresh = home.path() / "new" / "home";
  const HomeLock lock = LockHome(fresh, "tavelo-push setup");
  EXPECT_TRUE(lock.held()) << lock.Message();
  // LockHome creates both missing folders on the way and leaves the lock file inside.
  EXPECT_TRUE(std::filesystem::is_regular_file(fresh / kHomeLockFileName));
}

}  // namespace
}  // namespace tavelo
