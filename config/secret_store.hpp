#pragma once
// Passwords and OAuth refresh tokens, kept in the desktop's Secret Service
// and never in the configuration files.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_error.hpp"
#include "core/uuid.hpp"

namespace vandorelle::config::secret_store {

// Chooses the service name of the entry.
enum class SecretKind : std::uint8_t { Imap = 0, Smtp = 1 };

// "dev.Vandorelle.imap" / "dev.Vandorelle.smtp"
std::string_view service_name(SecretKind kind);

// Every operation blocks until the credential store answers. Implementations
// keep no state, so one object serves every thread.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // Creates or replaces the entry.
  virtual std::expected<void, ConfigError> set(const core::Uuid& account_id, SecretKind kind,
                                               std::string_view secret) const = 0;
  // None when there is no entry.
  virtual std::expected<std::optional<std::string>, ConfigError> get(const core::Uuid& account_id,
                                                                     SecretKind kind) const = 0;
  // The store's delete; a missing entry counts as deleted.
  virtual std::expected<void, ConfigError> delete_secret(const core::Uuid& account_id, SecretKind kind) const = 0;

  // A refresh token shares the IMAP entry: storing it replaces a password.
  std::expected<void, ConfigError> set_refresh_token(const core::Uuid& account_id, std::string_view token) const {
    return set(account_id, SecretKind::Imap, token);
  }
  std::expected<std::optional<std::string>, ConfigError> get_refresh_token(const core::Uuid& account_id) const {
    return get(account_id, SecretKind::Imap);
  }
};

// The process-wide shared handle.
using SecretStoreHandle = std::shared_ptr<const SecretStore>;

// Over libsecret: one item of the default collection per entry, found by the
// attributes "target" ("default"), "service" and "username" (the account id,
// hyphenated lower case).
class KeyringSecretStore final : public SecretStore {
 public:
  std::expected<void, ConfigError> set(const core::Uuid& account_id, SecretKind kind,
                                       std::string_view secret) const override;
  std::expected<std::optional<std::string>, ConfigError> get(const core::Uuid& account_id,
                                                             SecretKind kind) const override;
  std::expected<void, ConfigError> delete_secret(const core::Uuid& account_id, SecretKind kind) const override;

  static SecretStoreHandle shared() { return std::make_shared<KeyringSecretStore>(); }
};

}  // namespace vandorelle::config::secret_store
