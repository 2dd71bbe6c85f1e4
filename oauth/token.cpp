/*
 * Supplies access tokens per account and revokes tokens. A lookup first tries the cache; on a miss
 * it loads the provider's configuration, runs the refresh grant and stores the new token with its
 * shortened expiry. Callers share one manager per provider through token_manager, and a mutex in
 * each manager guards its map. Revoking works on its own and leaves the cache as it is, so a
 * cached token goes only through forget or replacement.
 */
#include "oauth/token.hpp"

#include <fmt/format.h>

#include "http/client.hpp"
#include "oauth/provider_config.hpp"
#include "oauth/token_endpoint.hpp"

namespace vandorelle::oauth::token {

std::chrono::steady_clock::time_point expiry(std::chrono::steady_clock::time_point now,
                                             std::optional<long long> expires_in) {
  if (!expires_in) return now + std::chrono::seconds(3540);
  // For 59 or less, zero and negatives included, the result is `now` itself; access_token compares
  // with a strict "<", so such a token is not served from the cache.
  if (*expires_in < 60) return now;
  return now + std::chrono::seconds(*expires_in - 60);
}

std::expected<std::string, OAuthError> TokenManager::access_token(const core::Uuid& account_id,
                                                                  const std::string& refresh_token) {
  {
    // The inner block ends the lock before the configuration and the request below; the token is
    // copied out while the lock is still held.
    std::lock_guard lock(mutex_);
    auto it = cache_.find(account_id);
    if (it != cache_.end() && std::chrono::steady_clock::now() < it->second.expires_at) {
      return it->second.access_token;
    }
  }
  auto config = provider_config(core::model::OAuthProvider::Google);
  if (!config) return std::unexpected(config.error());
  auto answer = refresh_grant(*config, refresh_token);
  if (!answer) {
    // Only an invalid_grant answer sets `refused`. A failed connection or an unreadable answer
    // stays the plain Refresh kind, so callers can tell the two apart.
    const auto kind = answer.error().refused ? OAuthError::Kind::RefreshRefused : OAuthError::Kind::Refresh;
    return std::unexpected(OAuthError(kind, std::move(answer.error().text)));
  }
  // The lifetime is counted from the arrival of the answer, not from the sending of the request.
  Cached fresh{answer->access_token, expiry(std::chrono::steady_clock::now(), answer->expires_in)};
  std::lock_guard lock(mutex_);
  cache_[account_id] = fresh;
  return fresh.access_token;
}

void TokenManager::forget(const core::Uuid& account_id) {
  std::lock_guard lock(mutex_);
  cache_.erase(account_id);
}

std::shared_ptr<TokenManager> token_manager(core::model::OAuthProvider provider) {
  // Never destroyed, so that an effect thread still running at exit finds it.
  static auto& managers_mutex = *new std::mutex;
  static auto& managers = *new std::map<core::model::OAuthProvider, std::shared_ptr<TokenManager>>;
  std::lock_guard lock(managers_mutex);
  // operator[] puts in a null pointer for a provider not seen before, and the next line fills it
  // under the same lock, so two first callers get the same manager.
  auto& slot = managers[provider];
  if (!slot) slot = std::make_shared<TokenManager>();
  return slot;
}

}  // namespace vandorelle::oauth::token

namespace vandorelle::oauth::revoke {

std::expected<void, OAuthError> revoke(const std::string& token) {
  auto config = provider_config(core::model::OAuthProvider::Google);
  if (!config) return std::unexpected(config.error());
  http::Request request;
  request.url = config->revocation_url;
  request.post = true;
  request.form = {{"token", token}};
  request.connect_timeout = std::chrono::seconds(30);
  request.max_redirects = 0;
  request.max_body_bytes = 1 << 20;
  auto response = http::fetch(request);
  if (!response) return std::unexpected(OAuthError(OAuthError::Kind::Http, response.error().message));
  // A 400 counts as success here, whereas 401 or 503 becomes an Http error carrying the status.
  if (response->status >= 400 && response->status != 400) {
    return std::unexpected(OAuthError(OAuthError::Kind::Http, fmt::format("revocation failed: HTTP {}", response->status)));
  }
  return {};
}

}  // namespace vandorelle::oauth::revoke
