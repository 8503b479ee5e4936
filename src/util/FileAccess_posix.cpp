/*
 * POSIX side of the file access helpers. It replaces a file by writing a temporary and renaming
 * it, and creates folders with owner-only permissions.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "util/FileAccess.h"

namespace tavelo {

void ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes, bool ownerOnly) {
  std::filesystem::path tmp = path;
  // The temporary sits beside the target, so the rename stays on one file system.
  tmp += ".tmp";
  const mode_t mode = ownerOnly ? 0600 : 0644;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("cannot write " + tmp.string() + ": " + std::strerror(errno));
  if (ownerOnly) ::fchmod(fd, 0600);  // the temporary may have existed with wider rights
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // A write interrupted by a signal is retried. A partial write advances done, and the loop
      // sends the rest.
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw std::runtime_error("cannot write " + tmp.string() + ": " + std::strerror(err));
    }
    done += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) throw std::runtime_error("cannot replace " + path.string() + ": " + ec.message());
}

void CreateOwnerOnlyFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  // An existing folder returns here untouched, as does an empty path.
  if (folder.empty() || std::filesystem::exists(folder, ec)) return;
  std::filesystem::create_directories(folder, ec);
  // Only the last folder gets owner_all; parents created on the way keep the default mode, and any
  // error is ignored.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
}

}  // namespace tavelo
