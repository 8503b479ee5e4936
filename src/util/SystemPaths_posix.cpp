/*
 * Supplies the POSIX facts for the home rule: the account home from HOME or the password database,
 * the executable's folder from /proc/self/exe, write access, and the system-folder test.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "util/Paths.h"
#include "util/SystemPaths.h"

#ifndef TAVELO_INSTALL_BINDIR
// The build may name its install folder; it joins the system-folder list.
#define TAVELO_INSTALL_BINDIR "/usr/local/bin"
#endif

namespace tavelo {

namespace fs = std::filesystem;

std::string EnvironmentText(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

fs::path LocalAppDataFolder() { return {}; }

fs::path AccountHome() {
  if (std::string home = EnvironmentText("HOME"); !home.empty()) return home;
  // If the entry's strings do not fit this buffer, the lookup fails and the result is empty.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return {};
}

fs::path ProgramFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // When /proc/self/exe cannot be read, the working folder is returned.
  return ec ? fs::current_path(ec) : exe.parent_path();
}

bool FolderWritable(const fs::path& folder) {
  std::error_code ec;
  return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) == 0;
}

bool IsSystemProgramFolder(const fs::path& folder) {
  // Root may write there, but a home in /usr/bin would put passwords beside the programs.
  static const char* const kSystem[] = {"/usr/bin",       "/bin",      "/usr/sbin", "/sbin",
                                        "/usr/local/bin", "/usr/local/sbin", "/usr/games", TAVELO_INSTALL_BINDIR};
  std::error_code ec;
  // Canonical forms on both sides let a symlinked folder match; on error the answer is false.
  const fs::path it = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  for (const char* system : kSystem) {
    std::error_code sec;
    const fs::path s = fs::weakly_canonical(system, sec);
    if (!sec && s == it) return true;
  }
  return false;
}

}  // namespace tavelo
