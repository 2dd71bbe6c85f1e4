#include "providers/imap/store/shared_file.hpp"

#include <sys/stat.h>

#include <map>
#include <string>
#include <system_error>

namespace vandorelle::providers::imap::store {

bool SharedFile::watching_current_file() const {
  struct stat now {};
  return watcher_ && ::stat(path_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_;
}

// PRAGMA data_version of a connection changes whenever another connection
// committed since its last call, whichever process it belongs to. The
// connection itself never writes, so every commit shows; a file removed and
// made again (a rebuild) gets a new watcher.
std::optional<std::uint64_t> SharedFile::version() {
  std::lock_guard guard(watch_);
  const std::uint64_t begun = writes.load();
  if (!watching_current_file()) {
    watcher_.reset();
    struct stat file {};
    if (::stat(path_.c_str(), &file) != 0) return std::nullopt;
    auto db = sqlite::Connection::open(path_);
    if (!db) return std::nullopt;
    watcher_ = std::move(*db);
    device_ = file.st_dev;
    inode_ = file.st_ino;
    ++changes_seen_;
  }
  auto version = sqlite::integer_column(*watcher_, "PRAGMA data_version", {});
  if (!version) {
    watcher_.reset();
    return std::nullopt;
  }
  if (version->at(0) != data_version_) ++changes_seen_;
  data_version_ = version->at(0);
  return begun + changes_seen_;
}

std::shared_ptr<SharedFile> shared_file_for(const std::filesystem::path& path) {
  // One small entry per cache file the process opened: a few accounts. Never
  // destroyed: effect threads still running while the process exits may look
  // a file up after static destructors have run.
  static auto& registry_mutex = *new std::mutex;
  static auto& registry = *new std::map<std::string, std::shared_ptr<SharedFile>>;

  std::error_code ec;
  auto key = std::filesystem::weakly_canonical(path, ec);
  if (ec) key = std::filesystem::absolute(path, ec).lexically_normal();

  std::lock_guard guard(registry_mutex);
  auto& slot = registry[key.native()];
  if (!slot) slot = std::make_shared<SharedFile>(key);
  return slot;
}

}  // namespace vandorelle::providers::imap::store
