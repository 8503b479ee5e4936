// Where the program keeps its files (bin/FormLayout.ini, Log/): its home.
//
//   1. --home, then TAVELO_HOME;
//   2. the folder of the executable when it holds bin/ or is writable and is
//      not a system program folder (a portable install, unpacked anywhere);
//   3. otherwise the service's state folder /var/lib/tavelo-push for the
//      command line, $XDG_DATA_HOME/tavelo-push (default
//      ~/.local/share/tavelo-push) for the desktop program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavelo {

// The two programs differ only in the home of a system install.
enum class ProgramRole { CommandLine, Desktop };
// The desktop program says so first thing in main(); the default is the command line.
void SetProgramRole(ProgramRole role);

#ifdef _WIN32
// Where Windows keeps the data of programs and services for every user.
inline constexpr const char* kServiceHome = "C:\\ProgramData\\tavelo-push";
#else
inline constexpr const char* kServiceHome = "/var/lib/tavelo-push";
#endif

enum class HomeSource { Option, Environment, ProgramFolder, ServiceState, UserData };

struct HomeChoice {
  std::filesystem::path home;
  HomeSource source = HomeSource::ProgramFolder;
  std::string reason;  // one line saying why, for `tavelo-push where`
};

// What the rule looks at.
struct HomeFacts {
  std::filesystem::path option;  // --home, absolute; empty when not given
  std::string environment;       // TAVELO_HOME; empty when unset
  std::filesystem::path programFolder;
  bool programFolderHasBin = false;
  bool programFolderWritable = false;
  bool programFolderIsSystem = false;  // /usr/bin and the like: never a home
  ProgramRole role = ProgramRole::CommandLine;
  std::string xdgDataHome;          // XDG_DATA_HOME as set; ignored unless absolute
  std::filesystem::path userHome;   // HOME, else the account's home folder
  std::filesystem::path localAppData;  // Windows: %LOCALAPPDATA%; empty elsewhere
};

// The rule itself; touches nothing.
HomeChoice ChooseProgramHome(const HomeFacts& facts);

// The facts of a program folder, as the rule needs them.
bool FolderHoldsBin(const std::filesystem::path& folder);
bool FolderWritable(const std::filesystem::path& folder);
bool IsSystemProgramFolder(const std::filesystem::path& folder);

// The facts of this process, and the home they give. Worked out on each
// call, so a test that sets TAVELO_HOME sees it at once.
HomeFacts CurrentHomeFacts();
HomeChoice CurrentProgramHome();

std::filesystem::path ProgramHome();
// Set by --home; takes precedence over TAVELO_HOME. An empty path unsets it.
void SetProgramHome(const std::filesystem::path& home);

std::filesystem::path BinFolder();  // home/bin: FormLayout.ini, Gridswidth.ini
std::filesystem::path LogFolder();  // home/Log: day logs

// What ships with the program (the user manual) is read where the program
// is installed, never from the home: its own folder, then, for a system
// install, the desktop package's documentation folder beside bin/
// (PREFIX/share/doc/tavelo-push-desktop).
std::vector<std::filesystem::path> ShippedFileFolders(const std::filesystem::path& programFolder);
// The first of those folders that holds name; empty when none does.
std::filesystem::path FindShippedFile(const std::string& name, const std::filesystem::path& programFolder);

}  // namespace tavelo
