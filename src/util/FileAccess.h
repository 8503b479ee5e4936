// Files that may hold a password: written whole, and kept from other users.
// The system calls live in FileAccess_posix.cpp (modes 0600 and 0700) and
// FileAccess_win.cpp (an ACL that grants the current user alone, besides the
// system account and the administrators, who are root's counterpart).
#pragma once

#include <filesystem>
#include <string_view>

namespace tavelo {

// Writes bytes to a temporary beside path, then puts it in path's place, so
// that a reader sees the old file or the new one, never half of one. With
// ownerOnly the file is readable by its owner only. Throws
// std::runtime_error with the system's reason.
void ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes, bool ownerOnly);

// Creates folder and its parents when missing; the folder itself is then
// made its owner's alone. An existing folder is left as it is. Errors are
// left for the first write into it to report.
void CreateOwnerOnlyFolder(const std::filesystem::path& folder);

}  // namespace tavelo
