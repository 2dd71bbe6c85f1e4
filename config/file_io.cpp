#include "core/fd.hpp"
#include "config/file_io.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace vandorelle::config::file_io {

namespace {

namespace fs = std::filesystem;

// The unique suffix mkostemp gives each temporary.
constexpr std::size_t kSuffixLength = 6;

// Processes take turns through flock; threads of this one through the mutex
// first, so that they queue here rather than on the lock file.
std::mutex& save_mutex() {
  static std::mutex mutex;
  return mutex;
}

// flock on the sibling lock file. Its holder removes the file before it lets
// go, so a waiter may wake up holding a file no longer at the path: it checks
// and starts over, and no lock file stays behind.
class SaveLock {
 public:
  static std::expected<SaveLock, ConfigError> acquire(fs::path path) {
    for (;;) {
      core::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!fd.valid()) return std::unexpected(ConfigError::last_os_error());
      while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return std::unexpected(ConfigError::last_os_error());
      }
      struct stat held {}, named {};
      if (::fstat(fd.get(), &held) != 0) return std::unexpected(ConfigError::last_os_error());
      if (::lstat(path.c_str(), &named) == 0) {
        if (named.st_dev == held.st_dev && named.st_ino == held.st_ino) return SaveLock(std::move(path), std::move(fd));
      } else if (errno != ENOENT) {
        return std::unexpected(ConfigError::last_os_error());
      }
    }
  }

  SaveLock(SaveLock&&) = default;
  SaveLock& operator=(SaveLock&&) = delete;
  // Removed while still held; closing the descriptor afterwards releases it.
  ~SaveLock() {
    if (fd_.valid()) ::unlink(path_.c_str());
  }

 private:
  SaveLock(fs::path path, core::UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  fs::path path_;
  core::UniqueFd fd_;
};

fs::path lock_path(const fs::path& path) {
  fs::path lock = path;
  lock += ".lock";
  return lock;
}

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

std::expected<void, ConfigError> write_durably(core::UniqueFd& fd, std::string_view text) {
  if (auto written = write_all(fd.get(), text); !written) return written;
  if (::fsync(fd.get()) != 0 || !fd.close()) return std::unexpected(ConfigError::last_os_error());
  return {};
}

// A new temporary sibling of `path` holding `text`, flushed to disk; on
// failure it is removed again.
std::expected<fs::path, ConfigError> write_temporary(const fs::path& path, std::string_view text) {
  std::string name = temporary_path(path).native() + "." + std::string(kSuffixLength, 'X');
  core::UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return std::unexpected(ConfigError::last_os_error());
  if (auto written = write_durably(fd, text); !written) {
    ::unlink(name.c_str());
    return std::unexpected(std::move(written.error()));
  }
  return fs::path(std::move(name));
}

// Removes the temporaries that saves killed before their rename left behind.
// Only the holder of the save lock calls it, so no live save owns one.
// Best effort: a temporary that stays is only wasted space.
void remove_stale_temporaries(const fs::path& path) {
  const fs::path stem = temporary_path(path);
  const std::string prefix = stem.filename().native() + ".";
  std::error_code ec;
  const fs::path dir = stem.parent_path().empty() ? fs::path(".") : stem.parent_path();
  // The error_code forms throughout: a directory that fails mid-listing ends the sweep.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    std::error_code ignored;
    if (name.size() == prefix.size() + kSuffixLength && name.starts_with(prefix)) fs::remove(it->path(), ignored);
  }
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
  const std::lock_guard in_process(save_mutex());
  auto lock = SaveLock::acquire(lock_path(path));
  if (!lock) return std::unexpected(std::move(lock.error()));
  remove_stale_temporaries(path);
  auto tmp = write_temporary(path, text);
  if (!tmp) return std::unexpected(std::move(tmp.error()));
  if (std::rename(tmp->c_str(), path.c_str()) != 0) {
    ConfigError error = ConfigError::last_os_error();
    ::unlink(tmp->c_str());
    return std::unexpected(std::move(error));
  }
  sync_directory(parent);
  return {};
}

}  // namespace vandorelle::config::file_io
