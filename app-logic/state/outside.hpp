#pragma once
// The few changes `update` makes outside the state besides saving the
// configuration and writing secrets: opening a link in the desktop's browser,
// forgetting an account's cached access token, and reading the clock. Behind
// an interface so that every arm of `update` can be tested as a table of
// (state, message) -> (state, effects).

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "core/uuid.hpp"

namespace vandorelle::app_logic::state {

class Outside {
 public:
  virtual ~Outside() = default;
  // Hands an already checked http, https or mailto URL to the desktop.
  virtual std::expected<void, std::string> open_uri(const std::string& uri) = 0;
  // Drops the cached OAuth access token of the account.
  virtual void forget_token(const core::Uuid& account_id) = 0;
  // Now, as Unix seconds (UTC).
  virtual std::int64_t now_unix() const = 0;
};

// The real desktop (GIO's default handler), the process token cache, the
// system clock.
std::shared_ptr<Outside> system_outside();

}  // namespace vandorelle::app_logic::state
