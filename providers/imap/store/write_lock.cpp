#include "providers/imap/store/write_lock.hpp"

#include <map>
#include <string>
#include <system_error>

namespace vandorelle::providers::imap::store {

std::shared_ptr<std::mutex> write_mutex_for(const std::filesystem::path& path) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::weak_ptr<std::mutex>> registry;

  std::error_code ec;
  auto key = std::filesystem::weakly_canonical(path, ec);
  if (ec) key = std::filesystem::absolute(path, ec).lexically_normal();

  std::lock_guard guard(registry_mutex);
  auto& slot = registry[key.native()];
  auto mutex = slot.lock();
  if (!mutex) {
    mutex = std::make_shared<std::mutex>();
    slot = mutex;
  }
  // Drop entries of files no store has open any more, so the map stays small.
  std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
  return mutex;
}

}  // namespace vandorelle::providers::imap::store
