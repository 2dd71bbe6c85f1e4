#pragma once
// Profiles chosen by VANDORELLE_PROFILE. The test profile points the program
// at a mail server on this machine: its own data directory, a test account
// with its password in the keyring, and a seeded INBOX.

#include <cstdint>
#include <string>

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

// Prepares the test profile when it is selected; does nothing otherwise.
// Must run before any other thread exists: it may set VANDORELLE_DATA_DIR.
// Never fails: every failure is logged and the next step runs.
void activate_from_env();

// A fresh "Test (GreenMail)" account for the test server (new random id).
core::model::Account seed_test_account();

// The test user's password: VANDORELLE_TEST_PASSWORD, "zuqe" when unset or empty.
std::string test_password();

}  // namespace vandorelle::config::profile
