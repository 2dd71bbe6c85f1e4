/*
 * Gives each test its own account and cache directory, then two ways to reach the same mailbox: a
 * provider under test, and separate direct sessions that change the server without it. The
 * server's port comes from the environment, and without it the test is skipped. SetUp must run
 * before the helpers, since they read the connection settings, directory and account it fills in.
 */
#pragma once
// A provider wired to the private test mail server (tests/support/
// with-mailserver) and a cache in a temporary data directory.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/sync_progress.hpp"
#include "providers/imap/client/connect.hpp"
#include "providers/imap/imap_provider.hpp"

namespace vandorelle::providers::imap::testing {

using core::model::Account;
using core::model::AuthSecret;
using core::model::ImapConfig;
using core::model::Message;

inline std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Input must use bare "\n": "a\nb" becomes "a\r\nb", but an existing "\r\n" would become "\r\r\n".
inline std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\r\n";
    else out += c;
  }
  return out;
}

// A message with the given id and subject; `extra` goes before the body.
inline std::string simple_message(const std::string& id, const std::string& subject, const std::string& body = "hi",
                                  const std::string& date = "Tue, 1 Jul 2025 10:00:00 +0000") {
  // The id is passed without angle brackets, so "m0@resume" is sent as "<m0@resume>". The empty
  // line after it ends the headers.
  return crlf("From: Anna <anna@example.org>\nTo: test@localhost\nSubject: " + subject + "\nDate: " + date +
              "\nMessage-ID: <" + id + ">\n\n" + body + "\n");
}

class MailServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* port = std::getenv("VANDORELLE_TEST_IMAP_PORT");
    // The skip returns from this SetUp only, so a derived SetUp must check IsSkipped() before it
    // uses the server.
    if (!port) GTEST_SKIP() << "run inside tests/support/with-mailserver";
    imap_ = ImapConfig{"127.0.0.1", static_cast<std::uint16_t>(std::atoi(port)),
                       core::model::ConnectionSecurity::None, user()};
    data_dir_ = std::filesystem::temp_directory_path() /
                ("vandorelle-prov-" + std::to_string(::getpid()) + "-" + test_name());
    // Clears what an earlier process with the same pid may have left. The directory is not created
    // here.
    std::filesystem::remove_all(data_dir_);
    account_ = Account::create("Test", {{user() + "@localhost", std::nullopt}}, imap_);
  }
  void TearDown() override { std::filesystem::remove_all(data_dir_); }

  // Called from SetUp rather than a constructor, so a derived fixture's override takes effect.
  virtual std::string user() const { return "test"; }
  virtual std::string password() const { return "testpass"; }

  static std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

  ImapProvider provider(core::sync_progress::SyncProgress progress = core::sync_progress::make()) {
    backend::ImapBackend b;
    b.imap = imap_;
    b.store_dir = data_dir_;
    std::string pw = password();
    // The supplier holds its own copy of the password and does not refer back to the fixture.
    b.credentials = core::provider::make_supplier([pw]() -> core::provider::Result<AuthSecret> {
      return AuthSecret{AuthSecret::Password{pw}};
    });
    b.progress = std::move(progress);
    b.account_id = account_.id;
    return ImapProvider(std::move(b));
  }

  // A session of another client, for changes made behind the provider's back.
  client::SessionPtr other_client() {
    auto s = client::connect(imap_, AuthSecret{AuthSecret::Password{password()}});
    EXPECT_TRUE(s) << s.error().to_string();
    // A failed connection is recorded and yields null, so callers must check before use.
    return s ? std::move(*s) : nullptr;
  }

  // Opens a new connection per call. A failed ASSERT leaves only this helper, and the calling test
  // goes on.
  void append(const std::string& folder, const std::string& raw, bool seen = false) {
    auto s = other_client();
    ASSERT_TRUE(s);
    auto st = s->append(folder, bytes(raw), seen);
    ASSERT_TRUE(st) << st.error().to_string();
  }

  void create(const std::string& folder) {
    auto s = other_client();
    ASSERT_TRUE(s);
    auto st = s->create(folder);
    ASSERT_TRUE(st) << st.error().to_string();
  }

  std::vector<Message> load(ImapProvider& p) {
    auto r = p.load_messages(account_);
    EXPECT_TRUE(r) << r.error().to_string();
    return r.value_or(std::vector<Message>{});
  }

  static std::vector<Message> in_folder(const std::vector<Message>& all, const std::string& folder) {
    std::vector<Message> out;
    for (const auto& m : all) {
      if (m.folder == folder) out.push_back(m);
    }
    return out;
  }

  // The result points into `all`, so that vector must outlive it unchanged; null when no id
  // matches.
  static const Message* find(const std::vector<Message>& all, const std::string& id) {
    for (const auto& m : all) {
      if (m.id == id) return &m;
    }
    return nullptr;
  }

  ImapConfig imap_;
  std::filesystem::path data_dir_;
  Account account_;
};

}  // namespace vandorelle::providers::imap::testing
