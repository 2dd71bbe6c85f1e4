#include "core/fd.hpp"
#include "config/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vandorelle::config::file_io {

namespace {

namespace fs = std::filesystem;


std::expected<void, ConfigError> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ConfigError::last_os_error());
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, ConfigError> write_durably(const fs::path& path, std::string_view text) {
  core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return std::unexpected(ConfigError::last_os_error());
  if (auto written = write_all(fd.get(), text); !written) return written;
  if (::fsync(fd.get()) != 0) return std::unexpected(ConfigError::last_os_error());
  if (!fd.close()) return std::unexpected(ConfigError::last_os_error());
  return {};
}

// Makes the rename itself durable. Best effort: the new file is already in
// place, and some file systems refuse fsync on a directory.
void sync_directory(const fs::path& dir) {
  core::UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) (void)::fsync(fd.get());
}

}  // namespace

std::expected<std::optional<std::string>, ConfigError> read_if_exists(const fs::path& path) {
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return std::unexpected(ConfigError::last_os_error());
  }
  std::string text;
  char buffer[16384];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ConfigError::last_os_error());
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>{std::move(text)};
}

fs::path temporary_path(const fs::path& path) {
  fs::path tmp = path;
  tmp.replace_extension("json.tmp");
  return tmp;
}

std::expected<void, ConfigError> replace_file(const fs::path& path, std::string_view text) {
  const fs::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return std::unexpected(IoError{ec});
  }
  const fs::path tmp = temporary_path(path);
  if (auto written = write_durably(tmp, text); !written) return written;
  if (std::rename(tmp.c_str(), path.c_str()) != 0) return std::unexpected(ConfigError::last_os_error());
  sync_directory(parent);
  return {};
}

}  // namespace vandorelle::config::file_io
