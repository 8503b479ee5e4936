#include "util/Paths.h"

#include <cstdlib>
#include <mutex>

namespace tavelo {

namespace {
std::mutex gHomeMutex;
std::filesystem::path gHome;  // empty until set by --home
}  // namespace

void SetProgramHome(const std::filesystem::path& home) {
  std::lock_guard lock(gHomeMutex);
  gHome = std::filesystem::absolute(home);
}

std::filesystem::path ProgramHome() {
  {
    std::lock_guard lock(gHomeMutex);
    if (!gHome.empty()) return gHome;
  }
  if (const char* env = std::getenv("TAVELO_HOME"); env && *env) return std::filesystem::absolute(env);
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.parent_path();
  return std::filesystem::current_path();
}

std::filesystem::path BinFolder() { return ProgramHome() / "bin"; }

std::filesystem::path LogFolder() { return ProgramHome() / "Log"; }

}  // namespace tavelo
