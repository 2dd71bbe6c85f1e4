#pragma once
// Profiles chosen by VANDORELLE_PROFILE. The test profile points the program
// at a mail server on this machine: its own data directory, a test account
// with its password in the keyring (and one account for every further user
// the server was started with, VANDORELLE_MAILSERVER_USERS), and a seeded
// INBOX.

#include <cstdint>
#include <string>
#include <vector>

#include "core/model.hpp"

namespace vandorelle::config::profile {

class Profile {
 public:
  enum Value : std::uint8_t { Default = 0, Test = 1 };
  // Implicit both ways, so that Profile::Test and comparisons read like an enum.
  constexpr Profile(Value value) : value_(value) {}
  constexpr operator Value() const { return value_; }

  // "test" (exactly) selects Test; absent, empty or not UTF-8 gives Default;
  // anything else gives Default with a warning.
  static Profile from_env();

 private:
  Value value_;
};

// Chooses the profile; for the test profile, sets VANDORELLE_DATA_DIR to its
// data folder when absent. Writes nothing, so that the program can lock its
// folders before activate() writes to them. Must run before any other
// thread exists.
Profile select_from_env();

// Prepares the chosen profile: for the test profile its accounts, their
// passwords in the keyring and the seeded INBOX; nothing for the default one.
// Never fails: every failure is logged and the next step runs.
void activate(Profile profile);

// select_from_env() then activate().
void activate_from_env();

// A fresh "Test (GreenMail)" account for the test server (new random id).
core::model::Account seed_test_account();

// A further user of the test server and its password.
struct ServerUser {
  std::string name;
  std::string password;
};

// The further users of VANDORELLE_MAILSERVER_USERS ("name:password" pairs
// separated by white space), as the server script takes them: entries that
// are not a name and a password, and the user "test", are left out.
std::vector<ServerUser> extra_server_users();

// A fresh account for a further user: "<name> (GreenMail)", mailbox
// <name>@example.com, the test server's plain IMAP and SMTP ports.
core::model::Account server_user_account(const std::string& name);

// The test user's password: VANDORELLE_TEST_PASSWORD, "zuqe" when unset or empty.
std::string test_password();

}  // namespace vandorelle::config::profile
