/*
 * Stores, reads and clears one text secret per account and kind through libsecret's blocking
 * calls. set, get and delete_secret each build the same three attributes from kTarget and entry(),
 * so what one call writes the others can find. A failed call leaves a GError, which keyring_error
 * frees and turns into the returned ConfigError, while a lookup that matches nothing succeeds
 * without a value. Nothing is remembered between calls.
 */
#include "config/secret_store.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>

namespace vandorelle::config::secret_store {

namespace {

// Items are matched by the three attributes alone, whichever client wrote
// them; libsecret adds the schema name as one more attribute of its own.
const SecretSchema kSchema = {"dev.Vandorelle.Secret",
                              SECRET_SCHEMA_DONT_MATCH_NAME,
                              {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                              0,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

// Part of the lookup key of stored items: with another value, items written earlier would no
// longer be found.
constexpr const char* kTarget = "default";

// Owns the strings whose c_str() pointers go to libsecret, so it has to live until that call
// returns.
struct Entry {
  std::string service;
  std::string user;
};

// The kind only changes the service, so one account can have two items with the same username
// attribute.
Entry entry(const core::Uuid& account_id, SecretKind kind) {
  return Entry{std::string(service_name(kind)), account_id.to_string()};
}

// Takes over the GError and turns it into the Keyring case.
ConfigError keyring_error(GError* error) {
  // The text is copied before the error that owns it is freed; a null error gets the fallback
  // text.
  KeyringError out{error != nullptr && error->message != nullptr ? error->message : "unknown Secret Service failure"};
  g_clear_error(&error);
  return out;
}

struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

}  // namespace

// The result ends up in stored attributes, so a changed name would no longer match existing items.
std::string_view service_name(SecretKind kind) {
  return kind == SecretKind::Imap ? "dev.Vandorelle.imap" : "dev.Vandorelle.smtp";
}

std::expected<void, ConfigError> KeyringSecretStore::set(const core::Uuid& account_id, SecretKind kind,
                                                         std::string_view secret) const {
  const Entry e = entry(account_id, kind);
  const std::string label = fmt::format("Vandorelle {} {}", e.service, e.user);
  // The explicit length means the secret needs no terminating zero. secret_value_new copies the
  // bytes.
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  GError* error = nullptr;
  // Attributes are passed as name and value pairs, and the last nullptr ends that list.
  const gboolean stored = secret_password_store_binary_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                            nullptr, &error, "target", kTarget, "service",
                                                            e.service.c_str(), "username", e.user.c_str(), nullptr);
  // Released before the result is checked, so that success and failure both drop the reference.
  secret_value_unref(value);
  if (!stored) return std::unexpected(keyring_error(error));
  return {};
}

std::expected<std::optional<std::string>, ConfigError> KeyringSecretStore::get(const core::Uuid& account_id,
                                                                               SecretKind kind) const {
  const Entry e = entry(account_id, kind);
  GError* error = nullptr;
  std::unique_ptr<SecretValue, SecretValueUnref> value(secret_password_lookup_binary_sync(
      &kSchema, nullptr, &error, "target", kTarget, "service", e.service.c_str(), "username", e.user.c_str(), nullptr));
  // A null value can mean a failure or no match, so the error is checked first; otherwise a failed
  // lookup would look like a missing entry.
  if (error != nullptr) return std::unexpected(keyring_error(error));
  if (!value) return std::optional<std::string>{};  // no entry
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  // Another client may have written the item, so its bytes are checked before they are returned as
  // text.
  if (!g_utf8_validate(bytes, static_cast<gssize>(length), nullptr)) {
    return std::unexpected(KeyringError{"the stored secret is not valid UTF-8 text"});
  }
  return std::optional<std::string>{std::string(bytes, length)};
}

std::expected<void, ConfigError> KeyringSecretStore::delete_secret(const core::Uuid& account_id,
                                                                   SecretKind kind) const {
  const Entry e = entry(account_id, kind);
  GError* error = nullptr;
  // FALSE without an error means nothing matched: already deleted.
  secret_password_clear_sync(&kSchema, nullptr, &error, "target", kTarget, "service", e.service.c_str(), "username",
                             e.user.c_str(), nullptr);
  // The error alone decides the result, because the boolean is also FALSE when nothing matched.
  if (error != nullptr) return std::unexpected(keyring_error(error));
  return {};
}

}  // namespace vandorelle::config::secret_store
