// The program-home lock: what every system shares. Taking and releasing the
// lock itself is the system's (HomeLockSystem_posix.cpp, HomeLockSystem_win.cpp).
#include "util/HomeLock.h"

#include "util/Paths.h"
#include "util/Utf8Path.h"

namespace tavelo {

HomeLock::~HomeLock() { Release(); }

HomeLock::HomeLock(HomeLock&& other) noexcept
    : fd_(other.fd_), state_(other.state_), detail_(std::move(other.detail_)), file_(std::move(other.file_)) {
  // The moved-from lock is reset, so its destructor's Release finds nothing to let go.
  other.fd_ = -1;
  other.state_ = State::Unlocked;
}

HomeLock& HomeLock::operator=(HomeLock&& other) noexcept {
  if (this != &other) {
    // Whatever this object held is released before it takes over the other's lock, so that lock is
    // not left held.
    Release();
    fd_ = other.fd_;
    state_ = other.state_;
    detail_ = std::move(other.detail_);
    file_ = std::move(other.file_);
    other.fd_ = -1;
    other.state_ = State::Unlocked;
  }
  return *this;
}

std::string HomeLock::Message() const {
  const std::string home = Utf8FromPath(file_.parent_path());
  switch (state_) {
    case State::Unlocked:
      return "the program home " + home + " is not locked";
    case State::Held:
      return "the program home " + home + " is locked by this process";
    case State::Busy:
      // The detail in parentheses is added only when detail_ is not empty.
      return "another tavelo-push is working in the program home " + home +
             (detail_.empty() ? std::string() : " (" + detail_ + ")");
    case State::Failed:
      return "cannot lock the program home " + home + ": " + detail_;
  }
  return {};
}

// Hands the program home folder, the holder text and the wait unchanged to the system-specific
// LockHome.
HomeLock LockProgramHome(const std::string& holder, std::chrono::milliseconds wait) {
  return LockHome(ProgramHome(), holder, wait);
}

}  // namespace tavelo
