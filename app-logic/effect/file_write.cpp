/*
 * Writes a whole buffer to a file and turns system errors into display texts. `write_file` opens
 * the target, passes the descriptor to `write_all` and closes it, reporting the first step that
 * fails.
 */
#include "app-logic/effect/file_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "config/config_error.hpp"
#include "core/fd.hpp"

namespace vandorelle::app_logic::effect {

std::string os_error_text(std::error_code code) { return config::IoError{code}.to_string(); }

// Call this directly after the failed system call, since a later call may overwrite errno.
std::string last_os_error_text() { return os_error_text(std::error_code(errno, std::system_category())); }

std::expected<void, std::string> write_all(int fd, std::span<const char> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(last_os_error_text());
    // Drops what was accepted: if 4 of 10 bytes were written, the next round offers the remaining
    // 6.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::span<const char> bytes) {
  // O_TRUNC empties an existing file here, before the first new byte is written.
  core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return std::unexpected(last_os_error_text());
  auto written = write_all(fd.get(), bytes);
  if (!written) return written;
  // A delayed write error of the file system may only show at close.
  if (!fd.close()) return std::unexpected(last_os_error_text());
  return {};
}

}  // namespace vandorelle::app_logic::effect
