// Where UTF-8 texts meet the Windows API: a home whose folder has Chinese
// characters in its name gets its files under that very name.
#include <gtest/gtest.h>
#include <windows.h>

#include "config/IniFile.h"
#include "support/TempHome.h"
#include "util/DayLog.h"
#include "util/Paths.h"
#include "util/SystemPaths.h"
#include "util/TextCodec.h"
#include "util/Utf8Path.h"
#include "util/WideText.h"

namespace tavelo {
namespace {

using testing::TempHome;

TEST(WideText, RoundTripsAndReplacesBrokenInput) {
  // Each of these Chinese characters maps to a single UTF-16 unit.
  EXPECT_EQ(WideFromUtf8("药店 a"), L"\x836F\x5E97 a");
  EXPECT_EQ(Utf8FromWide(L"\x836F\x5E97 a"), "药店 a");
  // A surrogate pair in the wide text becomes one four-byte UTF-8 character.
  EXPECT_EQ(Utf8FromWide(std::wstring(L"\xD83D\xDE00")), "😀");
  // A byte that is not UTF-8 becomes U+FFFD on the wide side, not a '?'.
  EXPECT_EQ(WideFromUtf8("a\xFF" "b"), L"a\xFFFD" L"b");
  EXPECT_EQ(PathFromUtf8("药店").wstring(), L"\x836F\x5E97");
  EXPECT_EQ(Utf8FromPath(std::filesystem::path(L"\x836F\x5E97")), "药店");
}

TEST(WideText, WindowsErrorsReadAsOneLine) {
  const std::string text = WindowsErrorText(ERROR_FILE_NOT_FOUND);
  // The text carries the error number in parentheses and has no line break from the system
  // message.
  EXPECT_NE(text.find("(2)"), std::string::npos) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

TEST(WidePaths, AChineseHomeHoldsItsFilesUnderItsOwnName) {
  TempHome base;
  const std::filesystem::path home = base.path() / L"\x836F\x5E97\x8D44\x6599";  // 药店资料
  // The home passes through UTF-8 and back, so the conversions must keep the name for both the INI
  // write and the log write to land in it.
  SetProgramHome(PathFromUtf8(Utf8FromPath(home)));
  std::string v = "1";
  ASSERT_TRUE(IniValue("FrmMain_tavelopushdata", "dbPort", v, IniMode::Write));
  WriteErrorLog("测试");
  // The home is put back before the checks, so a failing check does not leave later tests writing
  // into the Chinese folder.
  SetProgramHome(base.path());
  // Looked up through the wide API by the name Windows shows.
  const std::wstring ini = (home / L"bin" / L"FormLayout.ini").wstring();
  EXPECT_NE(GetFileAttributesW(ini.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(std::filesystem::is_empty(home / L"Log"));
}

TEST(WidePaths, TheProgramFolderIsTheExecutablesAndTaveloHomeIsReadWide) {
  wchar_t exe[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  ASSERT_GT(n, 0u);
  // GetModuleFileNameW returns the count of characters written, which builds the path without the
  // terminating NUL.
  EXPECT_EQ(ProgramFolder(), std::filesystem::path(std::wstring(exe, n)).parent_path());

  ASSERT_TRUE(SetEnvironmentVariableW(L"TAVELO_HOME", L"C:\\\x836F\x5E97"));
  // EnvironmentText reads the variable through the wide API and returns it as UTF-8.
  EXPECT_EQ(EnvironmentText("TAVELO_HOME"), "C:\\药店");
  // Clearing the set home lets TAVELO_HOME decide.
  SetProgramHome({});
  EXPECT_EQ(ProgramHome().wstring(), L"C:\\\x836F\x5E97");
  SetEnvironmentVariableW(L"TAVELO_HOME", nullptr);
  // An unset variable reads as empty text.
  EXPECT_EQ(EnvironmentText("TAVELO_HOME"), "");
}

}  // namespace
}  // namespace tavelo
