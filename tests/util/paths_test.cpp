/*
 * Checks how the program home is chosen and where shipped files are found. ChooseProgramHome is a
 * rule over a HomeFacts record, so the table test feeds it hand-made facts. The probes
 * FolderHoldsBin, FolderWritable and IsSystemProgramFolder derive such facts from disk and from
 * path text. CurrentHomeFacts and CurrentProgramHome apply the rule to the running process. The
 * last tests change process-wide state (the set home, the role, environment variables) and restore
 * it before they return.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/TempHome.h"
#include "util/Paths.h"

namespace tavelo {
namespace {

namespace fs = std::filesystem;

// A portable install in /opt/tp, run by a user whose home is /home/ann.
HomeFacts Portable() {
  // With no other field set, these facts lead to /var/lib/tavelo-push, as the table's read-only
  // command-line case shows.
  HomeFacts f;
  f.programFolder = "/opt/tp";
  f.userHome = "/home/ann";
  return f;
}

TEST(ProgramHomeRule, TableOfCases) {
  struct Case {
    const char* what;
    HomeFacts facts;
    const char* home;
    HomeSource source;
    const char* reasonHas;
  };
  // Starts from the portable facts and applies one change, so each case spells out only what it
  // differs in.
  auto with = [](auto change) {
    HomeFacts f = Portable();
    change(f);
    return f;
  };
  // The cases run roughly by precedence: --home, then TAVELO_HOME, then a program folder that
  // holds bin/ or is writable. After those comes the service state folder for the command line or
  // a per-user data folder for the desktop.
  const Case cases[] = {
      {"--home wins over everything",
       with([](HomeFacts& f) {
         f.option = "/srv/a";
         f.environment = "/srv/b";
         f.programFolderHasBin = true;
       }),
       "/srv/a", HomeSource::Option, "--home"},
      {"TAVELO_HOME before the program folder",
       with([](HomeFacts& f) {
         f.environment = "/srv/b";
         f.programFolderHasBin = true;
         f.programFolderWritable = true;
       }),
       "/srv/b", HomeSource::Environment, "TAVELO_HOME"},
      {"program folder holding bin/, even read-only",
       with([](HomeFacts& f) { f.programFolderHasBin = true; }), "/opt/tp", HomeSource::ProgramFolder, "holds bin/"},
      {"program folder holding bin/ wins for the desktop too",
       with([](HomeFacts& f) {
         f.programFolderHasBin = true;
         f.role = ProgramRole::Desktop;
         f.xdgDataHome = "/x";
       }),
       "/opt/tp", HomeSource::ProgramFolder, "holds bin/"},
      {"writable program folder", with([](HomeFacts& f) { f.programFolderWritable = true; }), "/opt/tp",
       HomeSource::ProgramFolder, "is writable"},
      // Root can write to /usr/bin; that must not make it the home.
      {"writable system folder: the service's state folder",
       with([](HomeFacts& f) {
         f.programFolder = "/usr/bin";
         f.programFolderWritable = true;
         f.programFolderIsSystem = true;
       }),
       "/var/lib/tavelo-push", HomeSource::ServiceState, "/usr/bin holds no bin/ and is a system folder"},
      {"read-only program folder, command line", Portable(), "/var/lib/tavelo-push", HomeSource::ServiceState,
       "/opt/tp holds no bin/ and is not writable"},
      {"read-only program folder, desktop with XDG_DATA_HOME",
       with([](HomeFacts& f) {
         f.role = ProgramRole::Desktop;
         f.xdgDataHome = "/data/ann";
       }),
       "/data/ann/tavelo-push", HomeSource::UserData, "XDG_DATA_HOME"},
      {"desktop without XDG_DATA_HOME", with([](HomeFacts& f) { f.role = ProgramRole::Desktop; }),
       "/home/ann/.local/share/tavelo-push", HomeSource::UserData, "~/.local/share"},
      {"desktop with a relative XDG_DATA_HOME: ignored",
       with([](HomeFacts& f) {
         f.role = ProgramRole::Desktop;
         // A relative XDG_DATA_HOME is skipped just like an unset one, and the user home's
         // ~/.local/share is used instead.
         f.xdgDataHome = "data";
       }),
       "/home/ann/.local/share/tavelo-push", HomeSource::UserData, "~/.local/share"},
      {"desktop of an account without a home folder",
       with([](HomeFacts& f) {
         f.role = ProgramRole::Desktop;
         // An empty user home leaves no per-user folder, so even the desktop falls back to the
         // service state folder.
         f.userHome.clear();
       }),
       "/var/lib/tavelo-push", HomeSource::ServiceState, "no home folder"},
      {"desktop on Windows: the local application data folder",
       with([](HomeFacts& f) {
         f.role = ProgramRole::Desktop;
         // Both LOCALAPPDATA and XDG_DATA_HOME are set here, and the local application data folder
         // wins for the desktop.
         f.localAppData = "/Users/ann/AppData/Local";
         f.xdgDataHome = "/data/ann";
       }),
       "/Users/ann/AppData/Local/tavelo-push", HomeSource::UserData, "%LOCALAPPDATA%"},
      {"the command line on Windows keeps its state folder",
       with([](HomeFacts& f) { f.localAppData = "/Users/ann/AppData/Local"; }), "/var/lib/tavelo-push",
       HomeSource::ServiceState, "state folder"},
      {"system folder, desktop",
       with([](HomeFacts& f) {
         // For the desktop, a system program folder leads to the per-user data folder, and the
         // reason names the system folder.
         f.programFolder = "/usr/bin";
         f.programFolderIsSystem = true;
         f.role = ProgramRole::Desktop;
       }),
       "/home/ann/.local/share/tavelo-push", HomeSource::UserData, "system folder"},
  };
  for (const Case& c : cases) {
    const HomeChoice choice = ChooseProgramHome(c.facts);
    EXPECT_EQ(choice.home, fs::path(c.home)) << c.what;
    EXPECT_EQ(choice.source, c.source) << c.what;
    // Only a key phrase of the reason is checked, so the rest of its wording can change.
    EXPECT_NE(choice.reason.find(c.reasonHas), std::string::npos) << c.what << ": " << choice.reason;
  }
}

TEST(ProgramHomeRule, RelativeTaveloHomeIsMadeAbsolute) {
  HomeFacts f = Portable();
  f.environment = "rel/home";
  // A relative TAVELO_HOME is resolved against the current working directory at the time of
  // choosing.
  EXPECT_EQ(ChooseProgramHome(f).home, fs::current_path() / "rel/home");
}

TEST(ProgramFolderFacts, BinFolderAndWritability) {
  testing::TempHome scratch;  // also sets the home, which these probes do not look at
  const fs::path folder = scratch.path() / "program";
  fs::create_directories(folder);
  EXPECT_FALSE(FolderHoldsBin(folder));
  EXPECT_TRUE(FolderWritable(folder));
  // A file named bin is not the settings folder.
  std::ofstream(folder / "bin") << "x";
  EXPECT_FALSE(FolderHoldsBin(folder));
  fs::remove(folder / "bin");
  fs::create_directory(folder / "bin");
  // Only an actual directory named bin counts.
  EXPECT_TRUE(FolderHoldsBin(folder));
  // A folder that does not exist reads as not writable instead of failing.
  EXPECT_FALSE(FolderWritable(scratch.path() / "missing"));
  EXPECT_FALSE(IsSystemProgramFolder(folder));
}

TEST(ProgramFolderFacts, SystemProgramFolders) {
  EXPECT_TRUE(IsSystemProgramFolder("/usr/bin"));
  // A trailing slash does not change the answer.
  EXPECT_TRUE(IsSystemProgramFolder("/usr/bin/"));
  EXPECT_TRUE(IsSystemProgramFolder("/usr/local/bin"));
  EXPECT_TRUE(IsSystemProgramFolder("/usr/sbin"));
  EXPECT_FALSE(IsSystemProgramFolder("/usr"));
  EXPECT_FALSE(IsSystemProgramFolder("/opt/tavelo-push"));
  // Matching is on whole paths, not on prefixes or on a last component named bin: /usr and
  // /usr/bin/bin are not system folders.
  EXPECT_FALSE(IsSystemProgramFolder("/usr/bin/bin"));
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  // Saves the old value, if there is one, before changing it. A null value unsets the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The text behind getenv's pointer is copied into old_ at once, because a later setenv may
    // make that pointer invalid.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // Restores the saved value, or unsets the name when it had none before.
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // name_ points at the caller's text, which must outlive this object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

// The process's own facts: the test program lives in the (writable) build tree.
// What ships with the program is looked for beside it, then in the desktop
// package's documentation folder of the same prefix; never in the home.
TEST(ShippedFiles, ProgramFolderThenPackageDocuments) {
  // The documentation folder comes from going up one level from the program folder to its prefix,
  // then into share/doc. /usr/bin gives /usr/share/doc/tavelo-push-desktop.
  EXPECT_EQ(ShippedFileFolders("/usr/bin"),
            (std::vector<fs::path>{"/usr/bin", "/usr/share/doc/tavelo-push-desktop"}));
  // The trailing slash stays on the first entry, but the prefix is still /opt, one level above tp.
  EXPECT_EQ(ShippedFileFolders("/opt/tp/"),
            (std::vector<fs::path>{"/opt/tp/", "/opt/share/doc/tavelo-push-desktop"}));
  // An empty program folder yields no folders at all.
  EXPECT_TRUE(ShippedFileFolders("").empty());

  testing::TempHome home;
  const fs::path bin = home.path() / "usr" / "bin";
  const fs::path doc = home.path() / "usr" / "share" / "doc" / "tavelo-push-desktop";
  fs::create_directories(bin);
  fs::create_directories(doc / "手册.doc");  // a folder of that name is no file
  // A folder bearing the file's name in the documentation folder does not count as the file.
  EXPECT_EQ(FindShippedFile("手册.doc", bin), fs::path());
  std::ofstream(home.path() / "手册.doc") << "in the home";
  // A file in the home is ignored: the home is not among the places searched.
  EXPECT_EQ(FindShippedFile("手册.doc", bin), fs::path());
  std::ofstream(doc / "说明.doc") << "packaged";
  EXPECT_EQ(FindShippedFile("说明.doc", bin), doc / "说明.doc");
  std::ofstream(bin / "说明.doc") << "beside";
  // Once a copy sits beside the program, it wins over the packaged one.
  EXPECT_EQ(FindShippedFile("说明.doc", bin), bin / "说明.doc");
}

TEST(CurrentProgramHome, OptionThenEnvironmentThenProgramFolder) {
  // TempHome sets the home as --home would, so the option outranks the TAVELO_HOME set just below.
  testing::TempHome home;  // --home
  {
    ScopedEnv env("TAVELO_HOME", "/srv/env-home");
    EXPECT_EQ(CurrentProgramHome().source, HomeSource::Option);
    EXPECT_EQ(ProgramHome(), home.path());
    // The bin and Log folders follow whichever home was chosen.
    EXPECT_EQ(BinFolder(), home.path() / "bin");
    EXPECT_EQ(LogFolder(), home.path() / "Log");
    // Clearing the set home lets the rule fall through to the environment variable.
    SetProgramHome({});
    EXPECT_EQ(CurrentProgramHome().source, HomeSource::Environment);
    EXPECT_EQ(ProgramHome(), fs::path("/srv/env-home"));
  }
  ScopedEnv none("TAVELO_HOME", nullptr);
  const HomeFacts facts = CurrentHomeFacts();
  // With neither an option nor the variable, the home falls to the folder of the running
  // executable, which is read here through /proc/self/exe.
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(facts.programFolder, exe.parent_path());
  EXPECT_EQ(ProgramHome(), exe.parent_path()) << CurrentProgramHome().reason;
  SetProgramHome(home.path());  // as the other tests expect it
}

TEST(CurrentProgramHome, DesktopRoleReadsXdgDataHome) {
  testing::TempHome home;
  // The home is cleared and TAVELO_HOME is unset first, so the facts are gathered without either
  // override.
  SetProgramHome({});
  ScopedEnv none("TAVELO_HOME", nullptr);
  ScopedEnv xdg("XDG_DATA_HOME", "/data/ann");
  // The role is set only around the CurrentHomeFacts call and is put back before any expectation,
  // so no check runs while the desktop role is in place.
  SetProgramRole(ProgramRole::Desktop);
  const HomeFacts facts = CurrentHomeFacts();
  SetProgramRole(ProgramRole::CommandLine);
  SetProgramHome(home.path());
  EXPECT_EQ(facts.role, ProgramRole::Desktop);
  EXPECT_EQ(facts.xdgDataHome, "/data/ann");
  // The role is read afresh on each call, not captured once.
  EXPECT_EQ(CurrentHomeFacts().role, ProgramRole::CommandLine);
}

}  // namespace
}  // namespace tavelo
