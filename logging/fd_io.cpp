/*
 * Sends bytes to descriptors and caller-owned memory without using the heap: FdOut gathers text
 * and passes full buffers through write_all, while FixedOut keeps only what fits.
 */
#include "logging/fd_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vandorelle::logging {

bool write_all(int fd, std::string_view data) noexcept {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool make_dirs(char* path) noexcept {
  if (path[0] == '\0') return false;
  // Starts past the first character so that a leading slash never leaves an empty path: "/a/b"
  // makes "/a", then "/a/b".
  for (char* p = path + 1;; ++p) {
    if (*p != '/' && *p != '\0') continue;
    const char saved = *p;
    *p = '\0';
    const bool ok = ::mkdir(path, 0777) == 0 || errno == EEXIST;
    *p = saved;
    if (!ok) return false;
    if (saved == '\0') break;
  }
  // EEXIST is also what mkdir gives for a plain file, so only this check proves that the path is a
  // directory.
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void FdOut::append(std::string_view text) noexcept {
  while (!text.empty()) {
    if (used_ == sizeof buffer_) flush();
    const std::size_t n = std::min(text.size(), sizeof buffer_ - used_);
    std::memcpy(buffer_ + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
  }
}

void FdOut::flush() noexcept {
  if (used_ == 0) return;
  write_all(fd_, std::string_view(buffer_, used_));
  used_ = 0;
}

void FixedOut::append(std::string_view text) noexcept {
  const std::size_t n = std::min(text.size(), capacity_ - used_);
  std::memcpy(data_ + used_, text.data(), n);
  used_ += n;
}

}  // namespace vandorelle::logging
