/*
 * Assembles the client configuration from two environment variables and a process-wide set of
 * endpoints. A mutex guards the endpoints, and callers get copies, so a later replacement does not
 * alter a configuration already handed out.
 */
#include "oauth/provider_config.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace vandorelle::oauth {
namespace {

constexpr const char* kScope = "https://mail.google.com/";

std::mutex g_mutex;
Endpoints g_endpoints{"https://accounts.google.com/o/oauth2/v2/auth", "https://oauth2.googleapis.com/token",
                      "https://oauth2.googleapis.com/revoke"};

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to the empty string counts as missing.
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

}  // namespace

void replace_endpoints_for_testing(Endpoints endpoints) {
  std::lock_guard lock(g_mutex);
  g_endpoints = std::move(endpoints);
}

// The provider argument is ignored: the result is the same for every value.
std::expected<ProviderConfig, OAuthError> provider_config(core::model::OAuthProvider) {
  auto id = env_value("VANDORELLE_GOOGLE_CLIENT_ID");
  auto secret = env_value("VANDORELLE_GOOGLE_CLIENT_SECRET");
  if (!id || !secret) return std::unexpected(OAuthError(OAuthError::Kind::NoClientCredentials));
  // The lock covers the endpoints only; the environment is read before it.
  std::lock_guard lock(g_mutex);
  return ProviderConfig{*id, *secret, g_endpoints.auth_url, g_endpoints.token_url, g_endpoints.revocation_url,
                        kScope};
}

}  // namespace vandorelle::oauth
