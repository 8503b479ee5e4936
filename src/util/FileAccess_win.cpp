#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "util/FileAccess.h"
#include "util/Utf8Path.h"
#include "util/WideText.h"

namespace tavelo {

namespace {

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The SID of the account this process runs as (a service's too).
std::vector<unsigned char> CurrentUserSid() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(raw, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (!size || !GetTokenInformation(raw, TokenUser, buffer.data(), size, &size)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  std::vector<unsigned char> copy(GetLengthSid(sid));
  CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
  return copy;
}

std::vector<unsigned char> WellKnownSid(WELL_KNOWN_SID_TYPE type) {
  std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
  sid.resize(size);
  return sid;
}

// A protected DACL: full control for the current user, passed on to what a
// folder holds; nothing inherited from the parent. The system account and
// the administrators keep their access, as root keeps it to a file of mode
// 0600: the service (the system account) reads what an administrator's
// setup wrote, and an administrator what the service wrote.
class OwnerOnlyAcl {
 public:
  OwnerOnlyAcl() {
    std::vector<std::vector<unsigned char>> sids;
    for (auto sid : {CurrentUserSid(), WellKnownSid(WinLocalSystemSid), WellKnownSid(WinBuiltinAdministratorsSid)}) {
      if (sid.empty()) return;
      // The service's own files: the current user is the system account.
      if (std::find(sids.begin(), sids.end(), sid) == sids.end()) sids.push_back(std::move(sid));
    }
    DWORD size = sizeof(ACL);
    for (const auto& sid : sids) size += sizeof(ACCESS_ALLOWED_ACE) + static_cast<DWORD>(sid.size());
    acl_.resize(size);
    PACL acl = reinterpret_cast<PACL>(acl_.data());
    ok_ = InitializeAcl(acl, size, ACL_REVISION);
    for (const auto& sid : sids)
      ok_ = ok_ && AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, GENERIC_ALL,
                                         const_cast<unsigned char*>(sid.data()));
  }
  // Applies the list to an open file or folder (opened with WRITE_DAC).
  DWORD ApplyTo(HANDLE handle) {
    if (!ok_) return ERROR_INVALID_ACL;
    return SetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                           nullptr, nullptr, reinterpret_cast<PACL>(acl_.data()), nullptr);
  }

 private:
  std::vector<unsigned char> acl_;
  bool ok_ = false;
};

std::runtime_error Failure(const char* what, const std::filesystem::path& path, DWORD code) {
  return std::runtime_error(std::string(what) + " " + Utf8FromPath(path) + ": " + WindowsErrorText(code));
}

}  // namespace

void ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes, bool ownerOnly) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  Handle file(CreateFileW(tmp.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) throw Failure("cannot write", tmp, GetLastError());
  // Set on the open file: the temporary may have existed with wider rights.
  if (ownerOnly) {
    if (const DWORD error = OwnerOnlyAcl().ApplyTo(file.get()); error != ERROR_SUCCESS)
      throw Failure("cannot restrict", tmp, error);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr))
      throw Failure("cannot write", tmp, GetLastError());
    done += written;
  }
  FlushFileBuffers(file.get());
  file.reset();
  // A rename keeps the temporary's security descriptor.
  if (!MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw Failure("cannot replace", path, GetLastError());
}

void CreateOwnerOnlyFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.empty() || std::filesystem::exists(folder, ec)) return;
  std::filesystem::create_directories(folder, ec);
  if (ec) return;
  Handle handle(CreateFileW(folder.c_str(), WRITE_DAC | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (handle.get() != INVALID_HANDLE_VALUE) OwnerOnlyAcl().ApplyTo(handle.get());
}

}  // namespace tavelo
