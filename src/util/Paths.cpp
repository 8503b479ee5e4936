#include "util/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#ifndef TAVELO_INSTALL_BINDIR
#define TAVELO_INSTALL_BINDIR "/usr/local/bin"
#endif

namespace tavelo {

namespace fs = std::filesystem;

namespace {
std::mutex gHomeMutex;
fs::path gHome;  // empty until set by --home
std::atomic<ProgramRole> gRole{ProgramRole::CommandLine};

std::string Getenv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

fs::path AccountHome() {
  if (std::string home = Getenv("HOME"); !home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return {};
}

// Why the program folder was passed over.
std::string NotProgramFolder(const HomeFacts& f) {
  std::string why = "the program folder " + f.programFolder.string() + " holds no bin/ and ";
  why += f.programFolderIsSystem ? "is a system folder" : "is not writable";
  return why;
}
}  // namespace

void SetProgramRole(ProgramRole role) { gRole = role; }

HomeChoice ChooseProgramHome(const HomeFacts& f) {
  if (!f.option.empty()) return {f.option, HomeSource::Option, "named by --home"};
  if (!f.environment.empty()) return {fs::absolute(f.environment), HomeSource::Environment, "named by TAVELO_HOME"};
  if (!f.programFolder.empty()) {
    if (f.programFolderHasBin)
      return {f.programFolder, HomeSource::ProgramFolder, "the program folder holds bin/ (a portable install)"};
    if (f.programFolderWritable && !f.programFolderIsSystem)
      return {f.programFolder, HomeSource::ProgramFolder, "the program folder is writable (a portable install)"};
  }
  const std::string passedOver = f.programFolder.empty() ? "the program folder is unknown" : NotProgramFolder(f);
  if (f.role == ProgramRole::Desktop) {
    // XDG: a relative path in the variable is invalid and is ignored.
    const fs::path xdg = f.xdgDataHome;
    if (!f.xdgDataHome.empty() && xdg.is_absolute())
      return {xdg / "tavelo-push", HomeSource::UserData,
              passedOver + "; the desktop program's data folder under XDG_DATA_HOME"};
    if (!f.userHome.empty())
      return {f.userHome / ".local" / "share" / "tavelo-push", HomeSource::UserData,
              passedOver + "; the desktop program's data folder (~/.local/share, XDG_DATA_HOME not set)"};
    return {kServiceHome, HomeSource::ServiceState, passedOver + "; this account has no home folder"};
  }
  return {kServiceHome, HomeSource::ServiceState, passedOver + "; the state folder of the command line and its service"};
}

bool FolderHoldsBin(const fs::path& folder) {
  std::error_code ec;
  return fs::is_directory(folder / "bin", ec);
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
  const fs::path it = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  for (const char* system : kSystem) {
    std::error_code sec;
    const fs::path s = fs::weakly_canonical(system, sec);
    if (!sec && s == it) return true;
  }
  return false;
}

HomeFacts CurrentHomeFacts() {
  HomeFacts f;
  {
    std::lock_guard lock(gHomeMutex);
    f.option = gHome;
  }
  f.environment = Getenv("TAVELO_HOME");
  f.role = gRole;
  // The rest matters only when neither names the home.
  if (!f.option.empty() || !f.environment.empty()) return f;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  f.programFolder = ec ? fs::current_path(ec) : exe.parent_path();
  f.programFolderHasBin = FolderHoldsBin(f.programFolder);
  f.programFolderWritable = FolderWritable(f.programFolder);
  f.programFolderIsSystem = IsSystemProgramFolder(f.programFolder);
  f.xdgDataHome = Getenv("XDG_DATA_HOME");
  f.userHome = AccountHome();
  return f;
}

HomeChoice CurrentProgramHome() { return ChooseProgramHome(CurrentHomeFacts()); }

void SetProgramHome(const fs::path& home) {
  std::lock_guard lock(gHomeMutex);
  gHome = home.empty() ? fs::path() : fs::absolute(home);
}

fs::path ProgramHome() { return CurrentProgramHome().home; }

fs::path BinFolder() { return ProgramHome() / "bin"; }

fs::path LogFolder() { return ProgramHome() / "Log"; }

}  // namespace tavelo
