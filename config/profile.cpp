/*
 * Selects a run profile from the environment and, for the test profile, sets the program up
 * against a mail server on this machine. select_from_env comes first because it may set the data
 * directory variable, which config_dir reads when the accounts are seeded. activate then adds
 * missing accounts, stores their passwords, probes the IMAP port and seeds the inbox. Errors in
 * the configuration, the keyring or the probe are logged and do not stop the start.
 */
#include "config/profile.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include <fmt/format.h>

#include "config/config_store.hpp"
#include "config/directories.hpp"
#include "config/secret_store.hpp"
#include "config/seed_inbox.hpp"
#include "logging/log.hpp"
#include "core/text.hpp"
#include "mailer/utf8.hpp"

namespace vandorelle::config::profile {
namespace {

using core::model::Account;
using core::model::ConnectionSecurity;
using core::model::EmailAddress;

constexpr std::string_view kTarget = "vandorelle_config::profile";
constexpr const char* kProfileVariable = "VANDORELLE_PROFILE";
constexpr const char* kDataDirVariable = "VANDORELLE_DATA_DIR";
// Relative, so it is taken from the working directory: a start from another folder gets another
// set of data.
constexpr const char* kDefaultDataDir = ".vandorelle-test-data";
constexpr const char* kHost = "localhost";
constexpr std::uint16_t kImapPort = 3143;
constexpr std::uint16_t kSmtpPort = 3025;
constexpr const char* kUser = "test";
constexpr const char* kDefaultPassword = "zuqe";
constexpr std::string_view kDomain = "example.com";
// The first user's address is written out, while server_user_account joins the name and kDomain. A
// new domain has to go into both.
constexpr const char* kMailbox = "test@example.com";

EmailAddress test_mailbox() { return {kMailbox, std::nullopt}; }

// An account of the test server for one of its users.
Account server_account(std::string display_name, const std::string& user, const std::string& mailbox) {
  EmailAddress address{mailbox, std::nullopt};
  auto account = Account::create(std::move(display_name), {address}, {kHost, kImapPort, ConnectionSecurity::None, user});
  account.smtp = core::model::SmtpConfig{kHost, kSmtpPort, ConnectionSecurity::None, user, address};
  return account;
}

// What the server script accepts in a user name (it also names a folder).
bool is_user_name_char(char c) {
  // Plain ASCII ranges, as std::isalnum would depend on the locale and is undefined for a negative
  // char.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// The test server's users with their passwords, "test" first.
std::vector<ServerUser> server_users() {
  std::vector<ServerUser> users{{kUser, test_password()}};
  for (auto& user : extra_server_users()) users.push_back(std::move(user));
  return users;
}

bool belongs_to(const Account& account, const ServerUser& user) {
  // Host, port, security and user all have to match. An account of user "alice" changed to another
  // port no longer counts as hers: it gets no test password, and while she is listed a second
  // account for her is added at the next activation.
  return account.imap == core::model::ImapConfig{kHost, kImapPort, ConnectionSecurity::None, user.name};
}

// The user of the test server an account belongs to, if any: only those
// accounts receive a test password.
const ServerUser* server_user_of(const Account& account, const std::vector<ServerUser>& users) {
  auto found = std::ranges::find_if(users, [&](const ServerUser& user) { return belongs_to(account, user); });
  // Points into `users`, so that vector has to outlive the result.
  return found != users.end() ? &*found : nullptr;
}

// The data directory as text for the final message.
std::string data_dir_text() {
  const char* value = std::getenv(kDataDirVariable);
  return value != nullptr && mailer::is_valid_utf8(value) ? value : kDefaultDataDir;
}

void store_password(const Account& account, const std::string& password) {
  secret_store::KeyringSecretStore keyring;
  for (auto kind : {secret_store::SecretKind::Imap, secret_store::SecretKind::Smtp}) {
    // The two kinds are stored independently: after a failure for IMAP the SMTP password is still
    // tried.
    if (auto ok = keyring.set(account.id, kind, password); !ok) {
      logging::error(kTarget, fmt::format("test profile: could not seed keyring: {}", ok.error().to_string()));
    }
  }
}

// The test account when there is no account, and an account for every
// further user of the server that has none yet; whether any was added.
bool add_missing_accounts(AppConfig& config) {
  const std::size_t before = config.accounts.size();
  // Has to come before the loop, which may fill an empty list. A list holding some other account
  // gets the extra users but no "test".
  if (config.accounts.empty()) config.accounts.push_back(seed_test_account());
  for (const auto& user : extra_server_users()) {
    const bool present =
        std::ranges::any_of(config.accounts, [&](const Account& account) { return belongs_to(account, user); });
    if (!present) config.accounts.push_back(server_user_account(user.name));
  }
  return config.accounts.size() != before;
}

void seed_config_and_credentials() {
  auto dir = config_dir();
  if (!dir) {
    logging::error(kTarget, fmt::format("test profile: could not open config store: {}", dir.error().to_string()));
    return;
  }
  ConfigStore store(*dir / "config.json");
  auto config = store.load();
  if (!config) {
    // Saving now would replace the user's unreadable file with the test account alone.
    logging::error(kTarget, fmt::format("test profile: could not read config, leaving it untouched: {}",
                                        config.error().to_string()));
    return;
  }
  if (add_missing_accounts(*config)) {
    if (auto saved = store.save(*config); !saved) {
      logging::error(kTarget, fmt::format("test profile: could not save seeded config: {}", saved.error().to_string()));
    }
  }
  // Runs at every activation, for old accounts as well as new ones, so a changed test password
  // reaches them. Accounts on other servers match no user and keep their stored passwords.
  const auto users = server_users();
  for (const auto& account : config->accounts) {
    if (const auto* user = server_user_of(account, users)) store_password(account, user->password);
  }
}

std::string warning_unreachable() {
  // Doubled braces print as single ones, so the shell sees ${VANDORELLE_TEST_PASSWORD:-...} with
  // the default filled in. Each port is passed twice, for the host and the container side of -p.
  // The last argument cuts out the part after the "@", here "example.com".
  return fmt::format(
      "Test profile: no IMAP server reachable at {}:{}.\n"
      "Start GreenMail first (Podman shown; `docker run` takes the same args):\n"
      "  podman run --rm -p {}:{} -p {}:{} \\\n"
      "    -e \"GREENMAIL_OPTS=-Dgreenmail.setup.test.all -Dgreenmail.hostname=0.0.0.0 "
      "-Dgreenmail.users={}:${{VANDORELLE_TEST_PASSWORD:-{}}}@{}\" \\\n"
      "    greenmail/standalone:2.1.0\n"
      "See docs/manual-tests.md for details.",
      kHost, kImapPort, kSmtpPort, kSmtpPort, kImapPort, kImapPort, kUser, kDefaultPassword,
      std::string_view(kMailbox).substr(std::string_view(kMailbox).find('@') + 1));
}

std::string warning_no_greeting() {
  return fmt::format(
      "Test profile: connected to {}:{} but got no IMAP greeting.\n"
      "The port is forwarded but the server isn't answering — the IMAP session will fail\n"
      "with \"connection lost\". On Windows + Podman this is usually WSL2 loopback\n"
      "forwarding: `{}` resolves to IPv6 (::1) and the forward drops the connection.\n"
      "Enable WSL mirrored networking — see docs/manual-tests.md (step 2).",
      kHost, kImapPort, kHost);
}

// Connects within 500 ms; -1 on failure.
int connect_within(const addrinfo& address) {
  // Non-blocking, so connect returns at once and the poll below sets the time limit.
  int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    // errno is tested first, before poll can change it. poll also reports a refused connection as
    // ready, so SO_ERROR has to tell success from failure.
    if (errno != EINPROGRESS || ::poll(&p, 1, 500) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 ||
        err != 0) {
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

// Whether the server greets like IMAP ("* OK") within 1.5 s.
bool greets(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 1500) != 1) return false;
  char buf[64];
  // One read only: fewer than four bytes, a closed connection or an error all count as no
  // greeting.
  auto n = ::recv(fd, buf, sizeof buf, 0);
  return n >= 4 && std::string_view(buf, 4) == "* OK";
}

void check_server_reachable() {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int fd = -1;
  // A failed lookup and a failed connection both leave fd at -1 and give the same warning. Only
  // the first address found is tried.
  if (::getaddrinfo(kHost, std::to_string(kImapPort).c_str(), &hints, &found) == 0 && found != nullptr) {
    fd = connect_within(*found);
  }
  // Freed only now, as connect_within reads the address from this list.
  if (found != nullptr) ::freeaddrinfo(found);
  if (fd < 0) {
    logging::warn(kTarget, warning_unreachable());
    return;
  }
  bool ok = greets(fd);
  ::close(fd);
  if (!ok) logging::warn(kTarget, warning_no_greeting());
}

void seed_inbox_unless_disabled() {
  const char* seed = std::getenv("VANDORELLE_TEST_SEED");
  // Only the exact text "0" turns seeding off; an empty value or "false" does not.
  if (seed != nullptr && std::string_view(seed) == "0") return;
  seed_inbox::seed_test_inbox(seed_test_account().imap, test_password(), test_mailbox());
}

void activate_test() {
  auto data_dir = data_dir_text();
  seed_config_and_credentials();
  // The result of the probe is not passed on: the inbox seeding is tried even when no server
  // answered.
  check_server_reachable();
  seed_inbox_unless_disabled();
  logging::warn(kTarget,
                fmt::format("⚠ running in TEST profile — data dir: {} (server: GreenMail on {})", data_dir, kHost));
}

}  // namespace

Profile Profile::from_env() {
  const char* value = std::getenv(kProfileVariable);
  if (value == nullptr || *value == '\0' || !mailer::is_valid_utf8(value)) return Default;
  // An exact match: "Test" with a capital gets the warning and the default profile.
  if (std::string_view(value) == "test") return Test;
  logging::warn(kTarget, fmt::format("ignoring unknown {}={} (known profiles: test)", kProfileVariable,
                                     core::text::debug_quoted(value)));
  return Default;
}

// Call it before other threads start and before the first use of config_dir: setenv changes the
// environment of the whole process. An empty VANDORELLE_DATA_DIR counts as present and is left as
// it is.
Profile select_from_env() {
  const Profile profile = Profile::from_env();
  if (profile == Profile::Test && std::getenv(kDataDirVariable) == nullptr) {
    ::setenv(kDataDirVariable, kDefaultDataDir, 1);
  }
  return profile;
}

// Does not choose the data directory. For the test profile select_from_env has to run first, or
// with the variable unset the accounts would be seeded into the user's own configuration.
void activate(Profile profile) {
  if (profile == Profile::Test) activate_test();
}

void activate_from_env() { activate(select_from_env()); }

Account seed_test_account() { return server_account("Test (GreenMail)", kUser, kMailbox); }

Account server_user_account(const std::string& name) {
  return server_account(name + " (GreenMail)", name, fmt::format("{}@{}", name, kDomain));
}

std::vector<ServerUser> extra_server_users() {
  std::vector<ServerUser> users;
  const char* value = std::getenv("VANDORELLE_MAILSERVER_USERS");
  std::istringstream entries(value != nullptr ? value : "");
  for (std::string entry; entries >> entry;) {
    const auto colon = entry.find(':');
    // Entries are split at white space. "alice:one bob: :two carol:a:b" yields only alice: the
    // others lack a password, lack a name or hold a second colon. "test" is skipped below because
    // server_users puts it in front itself.
    if (colon == std::string::npos || colon == 0 || colon + 1 == entry.size()) continue;
    std::string name = entry.substr(0, colon), password = entry.substr(colon + 1);
    if (!std::ranges::all_of(name, is_user_name_char) || name == kUser || password.find(':') != std::string::npos) {
      continue;
    }
    // Of a name given twice both entries stay, but server_user_of finds the first, so its password
    // is the one stored.
    users.push_back({std::move(name), std::move(password)});
  }
  return users;
}

std::string test_password() {
  // Empty counts as unset, as in the server script's ${VANDORELLE_TEST_PASSWORD:-zuqe}.
  const char* value = std::getenv("VANDORELLE_TEST_PASSWORD");
  return value != nullptr && *value != '\0' ? value : kDefaultPassword;
}

}  // namespace vandorelle::config::profile
