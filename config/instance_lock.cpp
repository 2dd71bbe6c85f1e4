#include "config/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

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

std::expected<fs::path, std::string> instance_lock_path() {
  if (const char* root = std::getenv("VANDORELLE_DATA_DIR"); root != nullptr) return fs::path(root) / "vandorelle.lock";
  auto dirs = dirs::project_dirs();
  if (!dirs) return std::unexpected(std::string("no home directory"));
  return dirs->data_local_dir / "vandorelle.lock";
}

std::expected<InstanceLock, InstanceLockError> lock_data_folder() {
  auto unavailable = [](std::string text) {
    return std::unexpected(InstanceLockError{InstanceLockError::Unavailable{std::move(text)}});
  };
  auto path = instance_lock_path();
  if (!path) return unavailable(path.error());
  std::error_code ec;
  if (path->has_parent_path()) fs::create_directories(path->parent_path(), ec);
  // Close-on-exec: a browser or viewer started by the program must not
  // inherit the lock and keep the folder taken after the program ends.
  core::UniqueFd fd(::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.valid()) return unavailable(fmt::format("{}: {}", path->string(), std::strerror(errno)));
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      fs::path folder = path->has_parent_path() ? path->parent_path() : fs::current_path(ec);
      return std::unexpected(InstanceLockError{InstanceLockError::AlreadyRunning{std::move(folder)}});
    }
    return unavailable(fmt::format("{}: {}", path->string(), std::strerror(errno)));
  }
  return InstanceLock(std::move(fd));
}

}  // namespace vandorelle::config
