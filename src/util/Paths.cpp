/*
 * Decides the program home in two steps: CurrentHomeFacts reads the process state (the --home
 * value under its mutex, TAVELO_HOME, the role, and, only when neither names a home, the
 * program-folder and user-folder facts), and ChooseProgramHome applies the rule to those facts
 * alone. Nothing is cached, so ProgramHome, BinFolder and LogFolder redo both steps on every call.
 * Shipped files are looked up from the install folders, apart from the home.
 */
#include "util/Paths.h"

#include <atomic>
#include <mutex>

#include "util/SystemPaths.h"

namespace tavelo {

namespace fs = std::filesystem;

namespace {
// Guards gHome between SetProgramHome and CurrentHomeFacts.
std::mutex gHomeMutex;
fs::path gHome;  // empty until set by --home
std::atomic<ProgramRole> gRole{ProgramRole::CommandLine};

// Why the program folder was passed over.
std::string NotProgramFolder(const HomeFacts& f) {
  std::string why = "the program folder " + Utf8FromPath(f.programFolder) + " holds no bin/ and ";
  why += f.programFolderIsSystem ? "is a system folder" : "is not writable";
  return why;
}
}  // namespace

void SetProgramRole(ProgramRole role) { gRole = role; }

HomeChoice ChooseProgramHome(const HomeFacts& f) {
  if (!f.option.empty()) return {f.option, HomeSource::Option, "named by --home"};
  // Made absolute against the working folder at the moment of this call.
  if (!f.environment.empty())
    return {fs::absolute(PathFromUtf8(f.environment)), HomeSource::Environment, "named by TAVELO_HOME"};
  if (!f.programFolder.empty()) {
    // A bin/ folder is enough, even in a system or read-only folder.
    if (f.programFolderHasBin)
      return {f.programFolder, HomeSource::ProgramFolder, "the program folder holds bin/ (a portable install)"};
    if (f.programFolderWritable && !f.programFolderIsSystem)
      return {f.programFolder, HomeSource::ProgramFolder, "the program folder is writable (a portable install)"};
  }
  // The reason for each fallback starts by saying why the program folder was skipped.
  const std::string passedOver = f.programFolder.empty() ? "the program folder is unknown" : NotProgramFolder(f);
  if (f.role == ProgramRole::Desktop) {
    if (!f.localAppData.empty() && f.localAppData.is_absolute())
      return {f.localAppData / "tavelo-push", HomeSource::UserData,
              passedOver + "; the desktop program's data folder under %LOCALAPPDATA%"};
    // XDG: a relative path in the variable is invalid and is ignored.
    const fs::path xdg = PathFromUtf8(f.xdgDataHome);
    if (!f.xdgDataHome.empty() && xdg.is_absolute())
      return {xdg / "tavelo-push", HomeSource::UserData,
              passedOver + "; the desktop program's data folder under XDG_DATA_HOME"};
    if (!f.userHome.empty())
      return {f.userHome / ".local" / "share" / "tavelo-push", HomeSource::UserData,
              passedOver + "; the desktop program's data folder (~/.local/share, XDG_DATA_HOME not set)"};
    // With no data folder to use, the desktop program falls back to the service folder too.
    return {kServiceHome, HomeSource::ServiceState, passedOver + "; this account has no home folder"};
  }
  return {kServiceHome, HomeSource::ServiceState, passedOver + "; the state folder of the command line and its service"};
}

bool FolderHoldsBin(const fs::path& folder) {
  std::error_code ec;
  return fs::is_directory(folder / "bin", ec);
}

HomeFacts CurrentHomeFacts() {
  HomeFacts f;
  {
    std::lock_guard lock(gHomeMutex);
    f.option = gHome;
  }
  f.environment = EnvironmentText("TAVELO_HOME");
  f.role = gRole;
  // The rest matters only when neither names the home.
  if (!f.option.empty() || !f.environment.empty()) return f;
  f.programFolder = ProgramFolder();
  f.programFolderHasBin = FolderHoldsBin(f.programFolder);
  f.programFolderWritable = FolderWritable(f.programFolder);
  f.programFolderIsSystem = IsSystemProgramFolder(f.programFolder);
  f.xdgDataHome = EnvironmentText("XDG_DATA_HOME");
  f.userHome = AccountHome();
  f.localAppData = LocalAppDataFolder();
  return f;
}

HomeChoice CurrentProgramHome() { return ChooseProgramHome(CurrentHomeFacts()); }

void SetProgramHome(const fs::path& home) {
  std::lock_guard lock(gHomeMutex);
  // Made absolute now, against the current working folder, so a later change of folder does not
  // move the home.
  gHome = home.empty() ? fs::path() : fs::absolute(home);
}

fs::path ProgramHome() { return CurrentProgramHome().home; }

fs::path BinFolder() { return ProgramHome() / "bin"; }

fs::path LogFolder() { return ProgramHome() / "Log"; }

std::vector<fs::path> ShippedFileFolders(const fs::path& programFolder) {
  if (programFolder.empty()) return {};
  // Example: /opt/tp/bin gives /opt/tp/share/doc/tavelo-push-desktop; lexically_normal folds away
  // the "..", without touching the disk.
  return {programFolder, (programFolder / ".." / "share" / "doc" / "tavelo-push-desktop").lexically_normal()};
}

fs::path FindShippedFile(const std::string& name, const fs::path& programFolder) {
  for (const fs::path& folder : ShippedFileFolders(programFolder)) {
    std::error_code ec;
    const fs::path file = folder / PathFromUtf8(name);
    // With an error code, a folder that cannot be read counts as not holding the file.
    if (fs::is_regular_file(file, ec)) return file;
  }
  return {};
}

}  // namespace tavelo
