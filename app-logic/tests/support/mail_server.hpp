#pragma once
// The project's test mail server (tests/support/with-mailserver) as tests
// meet it: an account of its test user, trusting its CA, and another IMAP
// client's view of its folders to check what the program did there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "providers/imap/client/connect.hpp"
#include "tls/anchors.hpp"

namespace vandorelle::app_logic::testing {

inline bool mail_server_running() { return std::getenv("VANDORELLE_TEST_IMAP_PORT") != nullptr; }

class MailServerClient {
 protected:
  static constexpr const char* kPassword = "testpass";

  // Trusts the server's CA and sets up `account` (IMAP and SMTP) for its test user.
  void use_test_server() {
    std::ifstream ca(std::getenv("VANDORELLE_TEST_CA"));
    std::stringstream pem;
    pem << ca.rdbuf();
    tls::replace_anchors_for_testing(pem.str());
    imap = {"127.0.0.1", port("VANDORELLE_TEST_IMAP_PORT"), core::model::ConnectionSecurity::None, "test"};
    account = core::model::Account::create("Test", {{"test@localhost", std::nullopt}}, imap);
    account.smtp = core::model::SmtpConfig{"localhost", port("VANDORELLE_TEST_SMTP_PORT"),
                                           core::model::ConnectionSecurity::StartTls, "test",
                                           {"test@localhost", std::nullopt}};
  }

  // Another client's session.
  providers::imap::client::SessionPtr session() {
    auto s = providers::imap::client::connect(imap, core::model::AuthSecret{core::model::AuthSecret::Password{kPassword}});
    EXPECT_TRUE(s) << s.error().to_string();
    return s ? std::move(*s) : nullptr;
  }
  void append(const std::string& folder, const std::string& raw) {
    auto s = session();
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->append(folder, std::vector<std::uint8_t>(raw.begin(), raw.end()), false));
  }
  // Whether the folder holds a message whose header block contains `needle`.
  bool holds(const std::string& folder, const std::string& needle) {
    auto s = session();
    auto uids = s->uid_search_all(folder);
    if (!uids || uids->empty()) return false;
    auto headers = s->uid_fetch_headers(folder, *uids);
    return headers &&
           std::ranges::any_of(*headers, [&](const auto& f) { return f.raw.find(needle) != std::string::npos; });
  }

  core::model::ImapConfig imap;
  core::model::Account account;

 private:
  static std::uint16_t port(const char* name) { return static_cast<std::uint16_t>(std::atoi(std::getenv(name))); }
};

}  // namespace vandorelle::app_logic::testing
