/*
 * Tests drive the program state without touching the real keyring, desktop or clock. Booted writes
 * the given accounts to disk, boots a state from that same path and keeps the two fakes it handed
 * over, so a test can change or inspect them while the state runs. Effects come back as values
 * from boot and from send; nothing here carries them out, and effect_names turns them into text
 * for comparison.
 */
#pragma once
// In-memory peers for state tests: a secret store that can be told to fail,
// a desktop that records what it was asked to open, a fixed clock, and a
// state booted on a private configuration folder.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app-logic/state/vandorelle.hpp"
#include "config/config_store.hpp"
#include "config/secret_store.hpp"
#include "tests/support/temp_dir.hpp"

namespace vandorelle::app_logic::testing {

using config::ConfigError;
using config::secret_store::SecretKind;

class MemorySecretStore final : public config::secret_store::SecretStore {
 public:
  // The base interface declares these operations const, which is why items is mutable. The fail
  // check comes first, so a refused call leaves the stored secrets as they were.
  std::expected<void, ConfigError> set(const core::Uuid& id, SecretKind kind, std::string_view secret) const override {
    if (fail) return std::unexpected(failure());
    items[{id, kind}] = std::string(secret);
    return {};
  }
  std::expected<std::optional<std::string>, ConfigError> get(const core::Uuid& id, SecretKind kind) const override {
    if (fail) return std::unexpected(failure());
    auto it = items.find({id, kind});
    // A missing secret is a successful answer holding nullopt; an error is returned just when fail
    // is set.
    return it == items.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  std::expected<void, ConfigError> delete_secret(const core::Uuid& id, SecretKind kind) const override {
    if (fail) return std::unexpected(failure());
    items.erase({id, kind});
    return {};
  }

  mutable std::map<std::pair<core::Uuid, SecretKind>, std::string> items;
  bool fail = false;

 private:
  static ConfigError failure() { return ConfigError(config::KeyringError{"the keyring is locked"}); }
};

class RecordingOutside final : public state::Outside {
 public:
  std::expected<void, std::string> open_uri(const std::string& uri) override {
    // Recorded before open_error is looked at, so a refused open still shows up in opened.
    opened.push_back(uri);
    if (open_error) return std::unexpected(*open_error);
    return {};
  }
  void forget_token(const core::Uuid& id) override { forgotten.push_back(id); }
  std::int64_t now_unix() const override { return now; }

  std::vector<std::string> opened;
  std::vector<core::Uuid> forgotten;
  std::optional<std::string> open_error;
  // Stands still until a test assigns it.
  std::int64_t now = 1'700'000'000;
};

// A state booted with `accounts` saved in a private "config.json".
struct Booted {
  explicit Booted(std::vector<core::model::Account> accounts = {}) {
    config::AppConfig initial;
    initial.accounts = std::move(accounts);
    (void)store().save(initial);
    auto [s, e] = state::Vandorelle::boot_with(store(), secrets, outside);
    state = std::make_unique<state::Vandorelle>(std::move(s));
    boot_effects = std::move(e);
  }
  // Builds a new store over the same path on each call, so a test sees what the state saved by
  // reading the file again.
  config::ConfigStore store() const { return config::ConfigStore(dir.path() / "config.json"); }
  state::Effects send(state::Message message) { return state->update(std::move(message)); }

  // Declared first and so destroyed last, after the state that works in this folder.
  vandorelle::testing::TempDir dir;
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  std::shared_ptr<RecordingOutside> outside = std::make_shared<RecordingOutside>();
  std::unique_ptr<state::Vandorelle> state;
  state::Effects boot_effects;
};

inline core::model::Account test_account(std::string name, std::string address,
                                         core::model::RetentionWindow retention = core::model::RetentionWindow::Days30) {
  // The address serves both as the IMAP login and as the account's own address.
  core::model::ImapConfig imap{"imap.example.org", 993, core::model::ConnectionSecurity::Tls, address};
  auto account = core::model::Account::create(std::move(name), {core::model::EmailAddress{address, std::nullopt}},
                                              std::move(imap));
  account.retention = retention;
  return account;
}

// The names of the effects, in order.
inline std::vector<std::string> effect_names(const state::Effects& effects) {
  std::vector<std::string> names;
  for (const auto& effect : effects) names.emplace_back(effect::debug_name(effect));
  return names;
}

}  // namespace vandorelle::app_logic::testing
