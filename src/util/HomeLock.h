// One pusher per program home. run, push-now, setup, allow and the desktop
// program each hold an exclusive lock on HOME/tavelo-push.lock while they
// work. It is the operating system's file lock: it goes with the process
// however that ends, so there is never a stale lock to clear by hand.
//
// The system calls live in HomeLockSystem_posix.cpp (flock) and
// HomeLockSystem_win.cpp (LockFileEx) alone.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace tavelo {

inline constexpr const char* kHomeLockFileName = "tavelo-push.lock";

class HomeLock {
 public:
  enum class State {
    Unlocked,  // never taken, or released
    Held,      // this object holds the lock
    Busy,      // another process held it for the whole wait
    Failed,    // the lock file could not be opened or locked
  };

  HomeLock() = default;
  ~HomeLock();
  HomeLock(HomeLock&& other) noexcept;
  HomeLock& operator=(HomeLock&& other) noexcept;
  HomeLock(const HomeLock&) = delete;
  HomeLock& operator=(const HomeLock&) = delete;

  State state() const { return state_; }
  bool held() const { return state_ == State::Held; }
  // Busy: who holds it, as that process wrote itself into the file
  // ("pid 4711: tavelo-push run"; empty if it has not yet); Failed: the
  // system's reason.
  const std::string& detail() const { return detail_; }
  const std::filesystem::path& file() const { return file_; }
  // One line for a person: why this process cannot go on.
  std::string Message() const;

  // Lets go early; the destructor does the same.
  void Release();

  friend HomeLock LockHome(const std::filesystem::path& home, const std::string& holder,
                           std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
  State state_ = State::Unlocked;
  std::string detail_;
  std::filesystem::path file_;
};

// Takes the lock of the folder `home` (created when missing), waiting up to
// `wait` while another process holds it. `holder` names this process in the
// file for whoever finds it busy ("tavelo-push run").
HomeLock LockHome(const std::filesystem::path& home, const std::string& holder,
                  std::chrono::milliseconds wait = std::chrono::milliseconds(0));
// The same for ProgramHome().
HomeLock LockProgramHome(const std::string& holder, std::chrono::milliseconds wait = std::chrono::milliseconds(0));

}  // namespace tavelo
