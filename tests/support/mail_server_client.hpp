#pragma once
// The project's test mail server (tests/support/with-mailserver) as tests
// meet it: an account of one of its users, trusting its CA, with the
// program's data in a private folder, and another IMAP client's view of its
// folders to check what the program did there.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/secret_store.hpp"
#include "core/model.hpp"
#include "providers/imap/client/connect.hpp"
#include "tls/anchors.hpp"

namespace vandorelle::testing {

inline bool mail_server_running() { return std::getenv("VANDORELLE_TEST_IMAP_PORT") != nullptr; }

// A mail to the server's first user; `extra` header lines (each ending in
// CRLF) stand before the body.
inline std::string test_mail(const std::string& id, const std::string& from, const std::string& subject,
                             const std::string& date, const std::string& body,
                             const std::string& extra = "Content-Type: text/plain; charset=utf-8\r\n") {
  return "From: " + from + "\r\nTo: test@localhost\r\nSubject: " + subject + "\r\nDate: " + date +
         "\r\nMessage-ID: <" + id + ">\r\nMIME-Version: 1.0\r\n" + extra + "\r\n" + body + "\r\n";
}

class MailServerClient {
 protected:
  // The server's two users, each with mailboxes of its own.
  enum class User { First, Second };

  // Trusts the server's CA, sets up `account` (IMAP and SMTP) for the user,
  // stores its password in `secrets` and keeps the program's data in
  // `data_dir` until the client goes.
  void use_test_server(const std::filesystem::path& data_dir, const config::secret_store::SecretStore& secrets,
                       User user = User::First) {
    ::setenv("VANDORELLE_DATA_DIR", data_dir.c_str(), 1);
    std::ifstream ca(std::getenv("VANDORELLE_TEST_CA"));
    std::stringstream pem;
    pem << ca.rdbuf();
    tls::replace_anchors_for_testing(pem.str());
    const std::string name = user == User::First ? "test" : "test2";
    password = user == User::First ? "testpass" : "testpass2";
    imap = {"127.0.0.1", port("VANDORELLE_TEST_IMAP_PORT"), core::model::ConnectionSecurity::None, name};
    account = core::model::Account::create("Test", {{name + "@localhost", std::nullopt}}, imap);
    account.smtp = core::model::SmtpConfig{"localhost", port("VANDORELLE_TEST_SMTP_PORT"),
                                           core::model::ConnectionSecurity::StartTls, name,
                                           {name + "@localhost", std::nullopt}};
    ASSERT_TRUE(secrets.set(account.id, config::secret_store::SecretKind::Imap, password));
  }
  ~MailServerClient() { ::unsetenv("VANDORELLE_DATA_DIR"); }

  // Another client's session.
  providers::imap::client::SessionPtr session() {
    auto s = providers::imap::client::connect(imap, core::model::AuthSecret{core::model::AuthSecret::Password{password}});
    EXPECT_TRUE(s) << s.error().to_string();
    return s ? std::move(*s) : nullptr;
  }
  void append(const std::string& folder, const std::string& raw) {
    auto s = session();
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->append(folder, std::vector<std::uint8_t>(raw.begin(), raw.end()), false));
  }
  // Whether the folder holds a message whose header block contains `needle`.
  bool holds(const std::string& folder, const std::string& needle) { return seen_in(folder, needle).has_value(); }
  // Whether that message is seen; none when the folder holds no such message.
  std::optional<bool> seen_in(const std::string& folder, const std::string& needle) {
    auto s = session();
    auto uids = s->uid_search_all(folder);
    if (!uids || uids->empty()) return std::nullopt;
    auto headers = s->uid_fetch_headers(folder, *uids);
    if (!headers) return std::nullopt;
    auto it = std::ranges::find_if(*headers, [&](const auto& f) { return f.raw.find(needle) != std::string::npos; });
    return it == headers->end() ? std::nullopt : std::optional<bool>(it->seen);
  }
  // The names of the user's folders.
  std::vector<std::string> folders() {
    std::vector<std::string> names;
    auto listed = session()->list_folders();
    EXPECT_TRUE(listed) << listed.error().to_string();
    for (const auto& folder : listed.value_or(std::vector<providers::imap::client::FolderInfo>{})) {
      names.push_back(folder.name);
    }
    return names;
  }

  core::model::ImapConfig imap;
  core::model::Account account;
  std::string password;

 private:
  static std::uint16_t port(const char* name) { return static_cast<std::uint16_t>(std::atoi(std::getenv(name))); }
};

}  // namespace vandorelle::testing
