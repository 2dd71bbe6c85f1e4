#include "config/profile.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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
constexpr const char* kDefaultDataDir = ".vandorelle-test-data";
constexpr const char* kHost = "localhost";
constexpr std::uint16_t kImapPort = 3143;
constexpr std::uint16_t kSmtpPort = 3025;
constexpr const char* kUser = "test";
constexpr const char* kDefaultPassword = "zuqe";
constexpr const char* kMailbox = "test@example.com";

EmailAddress test_mailbox() { return {kMailbox, std::nullopt}; }

// The test password is right only for accounts of the test server.
bool is_test_account(const Account& account) { return account.imap == seed_test_account().imap; }

// The data directory as text for the final message.
std::string activate_data_dir() {
  if (std::getenv(kDataDirVariable) == nullptr) ::setenv(kDataDirVariable, kDefaultDataDir, 1);
  const char* value = std::getenv(kDataDirVariable);
  return value != nullptr && mailer::is_valid_utf8(value) ? value : kDefaultDataDir;
}

void store_test_password(const Account& account) {
  secret_store::KeyringSecretStore keyring;
  for (auto kind : {secret_store::SecretKind::Imap, secret_store::SecretKind::Smtp}) {
    if (auto ok = keyring.set(account.id, kind, test_password()); !ok) {
      logging::error(kTarget, fmt::format("test profile: could not seed keyring: {}", ok.error().to_string()));
    }
  }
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
  if (config->accounts.empty()) {
    config->accounts.push_back(seed_test_account());
    if (auto saved = store.save(*config); !saved) {
      logging::error(kTarget, fmt::format("test profile: could not save seeded config: {}", saved.error().to_string()));
    }
  }
  for (const auto& account : config->accounts) {
    if (is_test_account(account)) store_test_password(account);
  }
}

std::string warning_unreachable() {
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
  int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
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
  auto n = ::recv(fd, buf, sizeof buf, 0);
  return n >= 4 && std::string_view(buf, 4) == "* OK";
}

void check_server_reachable() {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int fd = -1;
  if (::getaddrinfo(kHost, std::to_string(kImapPort).c_str(), &hints, &found) == 0 && found != nullptr) {
    fd = connect_within(*found);
  }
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
  if (seed != nullptr && std::string_view(seed) == "0") return;
  seed_inbox::seed_test_inbox(seed_test_account().imap, test_password(), test_mailbox());
}

void activate_test() {
  auto data_dir = activate_data_dir();
  seed_config_and_credentials();
  check_server_reachable();
  seed_inbox_unless_disabled();
  logging::warn(kTarget,
                fmt::format("⚠ running in TEST profile — data dir: {} (server: GreenMail on {})", data_dir, kHost));
}

}  // namespace

Profile Profile::from_env() {
  const char* value = std::getenv(kProfileVariable);
  if (value == nullptr || *value == '\0' || !mailer::is_valid_utf8(value)) return Default;
  if (std::string_view(value) == "test") return Test;
  logging::warn(kTarget, fmt::format("ignoring unknown {}={} (known profiles: test)", kProfileVariable,
                                     core::text::debug_quoted(value)));
  return Default;
}

void activate_from_env() {
  if (Profile::from_env() == Profile::Test) activate_test();
}

Account seed_test_account() {
  auto account =
      Account::create("Test (GreenMail)", {test_mailbox()}, {kHost, kImapPort, ConnectionSecurity::None, kUser});
  account.smtp = core::model::SmtpConfig{kHost, kSmtpPort, ConnectionSecurity::None, kUser, test_mailbox()};
  return account;
}

std::string test_password() {
  // Empty counts as unset, as in the server script's ${VANDORELLE_TEST_PASSWORD:-zuqe}.
  const char* value = std::getenv("VANDORELLE_TEST_PASSWORD");
  return value != nullptr && *value != '\0' ? value : kDefaultPassword;
}

}  // namespace vandorelle::config::profile
