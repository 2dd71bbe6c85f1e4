/*
 * Takes an exclusive flock on one file per folder and turns a refusal into a message.
 * lock_data_folder gets the paths, passes each to lock_file and keeps the open descriptors in the
 * InstanceLock. A lock lasts as long as its descriptor is open, so the caller has to keep that
 * object for as long as the folders are to stay taken.
 */
#include "config/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "config/dirs.hpp"

namespace vandorelle::config {

namespace fs = std::filesystem;

std::string InstanceLockError::to_string() const {
  if (const auto* running = std::get_if<AlreadyRunning>(&value)) {
    return fmt::format(
        "Vandorelle is already running with the data folder {}. Switch to its window, or close it before starting "
        "Vandorelle again.",
        running->folder.string());
  }
  return fmt::format("could not lock the data folder: {}", std::get<Unavailable>(value).text);
}

std::expected<std::vector<fs::path>, std::string> instance_lock_paths() {
  constexpr const char* kName = "vandorelle.lock";
  if (const char* root = std::getenv("VANDORELLE_DATA_DIR"); root != nullptr) {
    return std::vector<fs::path>{fs::path(root) / kName};
  }
  auto dirs = dirs::project_dirs();
  if (!dirs) return std::unexpected(std::string("no home directory"));
  // The fixed order matters: two simultaneous starts on the same folders meet at the first file,
  // so one of them gets through instead of each holding a part and both giving up.
  return std::vector<fs::path>{dirs->data_local_dir / kName, dirs->config_dir / kName, dirs->cache_dir / kName};
}

namespace {

using LockResult = std::expected<core::UniqueFd, InstanceLockError>;

LockResult unavailable(std::string text) {
  return std::unexpected(InstanceLockError{InstanceLockError::Unavailable{std::move(text)}});
}

// The folder itself private to the user, as the mail caches below it are.
void create_folder(const fs::path& folder) {
  // Empty when the lock path has no folder part, as with an empty VANDORELLE_DATA_DIR.
  if (folder.empty()) return;
  std::error_code ec;
  // Failures are not reported here: a folder that is still missing makes the open in lock_file
  // fail. An existing folder keeps its mode.
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
  (void)::mkdir(folder.c_str(), 0700);
}

LockResult lock_file(const fs::path& path) {
  create_folder(path.parent_path());
  // Close-on-exec: a browser or viewer started by the program must not
  // inherit the lock and keep the folder taken after the program ends.
  core::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.valid()) return unavailable(fmt::format("{}: {}", path.string(), std::strerror(errno)));
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Another open of the file holds the lock. When the path has no folder part, the error names
    // the working directory.
    if (errno == EWOULDBLOCK) {
      std::error_code ec;
      fs::path folder = path.has_parent_path() ? path.parent_path() : fs::current_path(ec);
      return std::unexpected(InstanceLockError{InstanceLockError::AlreadyRunning{std::move(folder)}});
    }
    return unavailable(fmt::format("{}: {}", path.string(), std::strerror(errno)));
  }
  return fd;
}

}  // namespace

std::expected<InstanceLock, InstanceLockError> lock_data_folder() {
  auto paths = instance_lock_paths();
  if (!paths) return std::unexpected(InstanceLockError{InstanceLockError::Unavailable{paths.error()}});
  std::vector<core::UniqueFd> fds;
  for (const auto& path : *paths) {
    auto fd = lock_file(path);
    if (!fd) return std::unexpected(std::move(fd.error()));  // the locks taken so far are let go
    fds.push_back(std::move(*fd));
  }
  return InstanceLock(std::move(fds));
}

}  // namespace vandorelle::config
