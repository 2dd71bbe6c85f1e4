#pragma once
// The process-wide cache of OAuth 2.0 access tokens, one per account, drawn
// on by every connection of a Google account and refreshed when it expires.

#include <chrono>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/model.hpp"
#include "core/uuid.hpp"
#include "oauth/error.hpp"

namespace vandorelle::oauth::token {

struct Cached {
  std::string access_token;
  std::chrono::steady_clock::time_point expires_at;
};

class TokenManager {
 public:
  // A current access token: the cached one while it is valid, else a fresh
  // one from the refresh-token grant. The lock is never held during the
  // request, so two expired logins may both refresh; the later one wins.
  std::expected<std::string, OAuthError> access_token(const core::Uuid& account_id,
                                                      const std::string& refresh_token);
  void forget(const core::Uuid& account_id);

 private:
  std::mutex mutex_;
  std::map<core::Uuid, Cached> cache_;
};

// The one shared cache of the provider, created on first use.
std::shared_ptr<TokenManager> token_manager(core::model::OAuthProvider provider);

// When a token answered with `expires_in` seconds (if any) at `now` stops
// being used: a minute early, and at once for lifetimes under a minute.
std::chrono::steady_clock::time_point expiry(std::chrono::steady_clock::time_point now,
                                             std::optional<long long> expires_in);

}  // namespace vandorelle::oauth::token

namespace vandorelle::oauth::revoke {

// Withdraws the program's access by revoking `token` (a refresh token).
std::expected<void, OAuthError> revoke(const std::string& token);

}  // namespace vandorelle::oauth::revoke
