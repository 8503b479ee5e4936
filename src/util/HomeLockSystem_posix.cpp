// The program-home lock on Linux and other POSIX systems: flock on
// HOME/tavelo-push.lock, dropped with the last descriptor, so with the process.
#include "util/HomeLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>


namespace tavelo {

namespace {

std::string SystemError(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// The first line of what the holder wrote, read through our own descriptor.
std::string HolderText(int fd) {
  char buffer[256];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return {};
  std::string text(buffer, static_cast<std::size_t>(n));
  if (const auto end = text.find_first_of("\r\n"); end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace

void HomeLock::Release() {
  // Closing the last descriptor of the open file drops the lock.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (state_ == State::Held) state_ = State::Unlocked;
}

HomeLock LockHome(const std::filesystem::path& home, const std::string& holder, std::chrono::milliseconds wait) {
  HomeLock lock;
  lock.file_ = std::filesystem::absolute(home) / kHomeLockFileName;
  std::error_code ec;
  std::filesystem::create_directories(home, ec);

  // Close-on-exec: a program this one starts must not keep the home locked.
  int fd = ::open(lock.file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // A file another user made can still be locked through a read-only descriptor.
  if (fd < 0 && errno == EACCES) fd = ::open(lock.file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    lock.state_ = HomeLock::State::Failed;
    lock.detail_ = SystemError(lock.file_.string(), errno);
    return lock;
  }

  const auto end = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) {
      ::close(fd);
      lock.state_ = HomeLock::State::Failed;
      lock.detail_ = SystemError(lock.file_.string(), error);
      return lock;
    }
    if (std::chrono::steady_clock::now() >= end) {
      lock.detail_ = HolderText(fd);
      ::close(fd);
      lock.state_ = HomeLock::State::Busy;
      return lock;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  lock.fd_ = fd;
  lock.state_ = HomeLock::State::Held;
  // Who holds it, for the message of the next one that finds it busy; a
  // read-only descriptor cannot say.
  const std::string line = "pid " + std::to_string(::getpid()) + ": " + holder + "\n";
  if (::ftruncate(fd, 0) == 0) {
    const ssize_t written = ::pwrite(fd, line.data(), line.size(), 0);
    (void)written;
  }
  return lock;
}

}  // namespace tavelo
