// Files that hold a password are their owner's alone: a protected access
// list for the account the program runs as (and the system account and the
// administrators, who can reach any file anyway).
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/IniFile.h"
#include "support/TempHome.h"
#include "util/FileAccess.h"

namespace tavelo {
namespace {

using testing::ReadBytes;
using testing::TempHome;

std::vector<unsigned char> CurrentUser() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
  CloseHandle(token);
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  return std::vector<unsigned char>(static_cast<unsigned char*>(sid),
                                    static_cast<unsigned char*>(sid) + GetLengthSid(sid));
}

struct AccessList {
  bool isProtected = false;
  std::vector<std::vector<unsigned char>> allowed;  // the SID of each allowing entry
  int others = 0;                                   // entries of any other kind
};

AccessList ReadAccessList(const std::filesystem::path& path) {
  AccessList result;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS))
      << path.string();
  if (!descriptor) return result;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  result.isProtected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    GetAce(dacl, i, &ace);
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      const PSID sid = &allowed->SidStart;
      result.allowed.emplace_back(static_cast<unsigned char*>(sid),
                                  static_cast<unsigned char*>(sid) + GetLengthSid(sid));
    } else {
      ++result.others;
    }
  }
  LocalFree(descriptor);
  return result;
}

// Wine accepts an access list on a file but keeps none: there only the
// calls themselves and the contents are checked.
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// "S-1-5-18" and the like: readable in a failure.
std::string SidText(const std::vector<unsigned char>& sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(const_cast<unsigned char*>(sid.data()), &text)) return "?";
  std::string result(text);
  LocalFree(text);
  return result;
}

std::vector<unsigned char> WellKnown(WELL_KNOWN_SID_TYPE type) {
  std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  EXPECT_TRUE(CreateWellKnownSid(type, nullptr, sid.data(), &size));
  sid.resize(size);
  return sid;
}

// The current user, and the system account and administrators as root is on
// Linux; nobody else, nothing inherited.
void ExpectOwnerOnly(const std::filesystem::path& path) {
  if (UnderWine()) return;
  const AccessList list = ReadAccessList(path);
  EXPECT_TRUE(list.isProtected) << path.string() << ": inherits from its folder";
  std::vector<std::string> allowed;
  for (const auto& sid : list.allowed) allowed.push_back(SidText(sid));
  std::sort(allowed.begin(), allowed.end());
  std::vector<std::string> expected = {SidText(CurrentUser()), SidText(WellKnown(WinLocalSystemSid)),
                                       SidText(WellKnown(WinBuiltinAdministratorsSid))};
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());  // a service's own files
  EXPECT_EQ(allowed, expected) << path.string();
  EXPECT_EQ(list.others, 0) << path.string();
}

TEST(OwnerOnly, SettingsFileAndItsNewFolder) {
  TempHome home;
  std::string v = "secret";
  ASSERT_TRUE(IniValue("S", "dbPwd", v, IniMode::Write));
  ExpectOwnerOnly(home.path() / "bin" / "FormLayout.ini");
  ExpectOwnerOnly(home.path() / "bin");
  // Rewritten, it stays so.
  v = "other";
  ASSERT_TRUE(IniValue("S", "dbPwd", v, IniMode::Write));
  ExpectOwnerOnly(home.path() / "bin" / "FormLayout.ini");
  EXPECT_EQ(ReadBytes(home.path() / "bin" / "FormLayout.ini"), "[S]\r\nDBPWD=other\r\n");
}

TEST(OwnerOnly, ReplacesAFileThatOthersCouldRead) {
  TempHome home;
  const auto file = home.path() / "open.ini";
  ReplaceFileContents(file, "old", false);
  if (!UnderWine()) {
    EXPECT_FALSE(ReadAccessList(file).isProtected) << "a plain file inherits its folder's list";
  }
  ReplaceFileContents(file, "new", true);
  ExpectOwnerOnly(file);
  EXPECT_EQ(ReadBytes(file), "new");
  EXPECT_FALSE(std::filesystem::exists(home.path() / "open.ini.tmp"));
}

TEST(OwnerOnly, AFolderInThePathFailsWithTheSystemsReason) {
  TempHome home;
  std::filesystem::create_directories(home.path() / "taken.ini");
  try {
    ReplaceFileContents(home.path() / "taken.ini", "x", true);
    FAIL() << "a folder was replaced";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("taken.ini"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tavelo
