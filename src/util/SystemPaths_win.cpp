// The program home on Windows: the folder of the executable as the system
// names it (UTF-16), so that a folder with Chinese characters works.
#include <windows.h>

#include <vector>

#include "util/Paths.h"
#include "util/SystemPaths.h"
#include "util/WideText.h"

namespace tavelo {

namespace fs = std::filesystem;

std::string EnvironmentText(const char* name) {
  const std::wstring wideName = WideFromUtf8(name);
  const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  value.resize(n < size ? n : 0);
  return Utf8FromWide(value);
}

fs::path AccountHome() {
  const std::string profile = EnvironmentText("USERPROFILE");
  return profile.empty() ? fs::path() : PathFromUtf8(profile);
}

fs::path LocalAppDataFolder() {
  const std::string folder = EnvironmentText("LOCALAPPDATA");
  return folder.empty() ? fs::path() : PathFromUtf8(folder);
}

fs::path ProgramFolder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) break;
    if (n < buffer.size()) return fs::path(std::wstring(buffer.data(), n)).parent_path();
    buffer.resize(buffer.size() * 2);  // the path was cut short
  }
  std::error_code ec;
  return fs::current_path(ec);
}

bool FolderWritable(const fs::path& folder) {
  // The read-only attribute says nothing about the ACL: try it.
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  const fs::path probe = folder / (L"tavelo-push-probe-" + std::to_wstring(GetCurrentProcessId()) + L".tmp");
  const HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

bool IsSystemProgramFolder(const fs::path& folder) {
  // The Windows folder and what it holds: never a home.
  wchar_t windows[MAX_PATH];
  const UINT n = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  std::error_code ec;
  const fs::path it = fs::weakly_canonical(folder, ec);
  const fs::path system = fs::weakly_canonical(fs::path(std::wstring(windows, n)), ec);
  if (ec) return false;
  const std::wstring a = it.wstring(), b = system.wstring();
  return a.size() >= b.size() && CompareStringOrdinal(a.c_str(), static_cast<int>(b.size()), b.c_str(),
                                                      static_cast<int>(b.size()), TRUE) == CSTR_EQUAL &&
         (a.size() == b.size() || a[b.size()] == L'\\');
}

}  // namespace tavelo
