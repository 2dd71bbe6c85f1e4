/*
 * Keeps secrets in a map keyed by account id and kind, so one account can hold a separate secret
 * for each kind. A mutex guards the map in all three operations, which lets effects on several
 * threads share one store.
 */
#pragma once
// An in-memory secret store for the runner's tests; `failing` makes every
// read fail the way a locked keyring does.

#include <map>
#include <mutex>
#include <utility>

#include "config/secret_store.hpp"

namespace vandorelle::app_logic::effect::testing {

using config::ConfigError;
using config::secret_store::SecretKind;

class MemorySecretStore final : public config::secret_store::SecretStore {
 public:
  std::expected<void, ConfigError> set(const core::Uuid& id, SecretKind kind, std::string_view secret) const override {
    std::lock_guard lock(mutex_);
    items_[{id, kind}] = std::string(secret);
    return {};
  }
  std::expected<std::optional<std::string>, ConfigError> get(const core::Uuid& id, SecretKind kind) const override {
    std::lock_guard lock(mutex_);
    // Only reads fail; storing and deleting still work while `failing` is set.
    if (failing) return std::unexpected(ConfigError(config::KeyringError{"the keyring is locked"}));
    auto it = items_.find({id, kind});
    // A secret that was never stored is a success without a value, which callers can tell apart
    // from the keyring error above.
    if (it == items_.end()) return std::optional<std::string>{};
    return it->second;
  }
  std::expected<void, ConfigError> delete_secret(const core::Uuid& id, SecretKind kind) const override {
    std::lock_guard lock(mutex_);
    items_.erase({id, kind});
    return {};
  }

  bool failing = false;

 private:
  // Mutable because the interface declares even `set` and `delete_secret` const.
  mutable std::mutex mutex_;
  mutable std::map<std::pair<core::Uuid, SecretKind>, std::string> items_;
};

}  // namespace vandorelle::app_logic::effect::testing
