// The program-home lock on Windows: LockFileEx on HOME/tavelo-push.lock.
// The lock covers one byte far past the end of the file, so that another
// process can still read who holds it (Windows locks keep readers out of the
// range they cover). It goes with the handle, so with the process.
#include <io.h>
#include <fcntl.h>
#include <windows.h>

#include <thread>

#include "util/HomeLock.h"
#include "util/Utf8Path.h"
#include "util/WideText.h"

namespace tavelo {

namespace {

constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

bool LockByte(HANDLE file) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

// The first line of what the holder wrote.
std::string HolderText(HANDLE file) {
  char buffer[256];
  OVERLAPPED at{};
  DWORD n = 0;
  if (!ReadFile(file, buffer, sizeof buffer - 1, &n, &at) || n == 0) return {};
  std::string text(buffer, n);
  if (const auto end = text.find_first_of("\r\n"); end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace

void HomeLock::Release() {
  // Closing the handle drops the lock.
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
  if (state_ == State::Held) state_ = State::Unlocked;
}

HomeLock LockHome(const std::filesystem::path& home, const std::string& holder, std::chrono::milliseconds wait) {
  HomeLock lock;
  lock.file_ = std::filesystem::absolute(home) / kHomeLockFileName;
  std::error_code ec;
  std::filesystem::create_directories(home, ec);

  // Not inherited: a program this one starts must not keep the home locked.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE file = CreateFileW(lock.file_.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file another user made can still be locked through a read-only handle.
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
    file = CreateFileW(lock.file_.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    lock.state_ = HomeLock::State::Failed;
    lock.detail_ = Utf8FromPath(lock.file_) + ": " + WindowsErrorText(GetLastError());
    return lock;
  }

  const auto end = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (LockByte(file)) break;
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      CloseHandle(file);
      lock.state_ = HomeLock::State::Failed;
      lock.detail_ = Utf8FromPath(lock.file_) + ": " + WindowsErrorText(error);
      return lock;
    }
    if (std::chrono::steady_clock::now() >= end) {
      lock.detail_ = HolderText(file);
      CloseHandle(file);
      lock.state_ = HomeLock::State::Busy;
      return lock;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  // Who holds it, for the message of the next one that finds it busy; a
  // read-only handle cannot say.
  const std::string line = "pid " + std::to_string(GetCurrentProcessId()) + ": " + holder + "\r\n";
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  if (SetEndOfFile(file)) {
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
  // Held as a C run-time descriptor, as on other systems; closing it closes the handle.
  lock.fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR);
  if (lock.fd_ < 0) {
    CloseHandle(file);
    lock.state_ = HomeLock::State::Failed;
    lock.detail_ = Utf8FromPath(lock.file_) + ": no descriptor for the lock file";
    return lock;
  }
  lock.state_ = HomeLock::State::Held;
  return lock;
}

}  // namespace tavelo
