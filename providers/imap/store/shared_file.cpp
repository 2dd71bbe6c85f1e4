#include "providers/imap/store/shared_file.hpp"

#include <map>
#include <string>
#include <system_error>

namespace vandorelle::providers::imap::store {

std::shared_ptr<SharedFile> shared_file_for(const std::filesystem::path& path) {
  static std::mutex registry_mutex;
  // One small entry per cache file the process opened: a few accounts.
  static std::map<std::string, std::shared_ptr<SharedFile>> registry;

  std::error_code ec;
  auto key = std::filesystem::weakly_canonical(path, ec);
  if (ec) key = std::filesystem::absolute(path, ec).lexically_normal();

  std::lock_guard guard(registry_mutex);
  auto& slot = registry[key.native()];
  if (!slot) slot = std::make_shared<SharedFile>();
  return slot;
}

}  // namespace vandorelle::providers::imap::store
