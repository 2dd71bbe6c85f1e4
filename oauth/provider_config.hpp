#pragma once
// The identity and endpoints of the OAuth client the sign-in uses.

#include <expected>
#include <string>

#include "core/model.hpp"
#include "oauth/error.hpp"

namespace vandorelle::oauth {

struct ProviderConfig {
  std::string client_id;
  std::string client_secret;
  std::string auth_url;
  std::string token_url;
  std::string revocation_url;
  std::string scope;
};

// The client id and secret come from VANDORELLE_GOOGLE_CLIENT_ID and
// VANDORELLE_GOOGLE_CLIENT_SECRET, read afresh on every call; no identity
// is compiled in.
std::expected<ProviderConfig, OAuthError> provider_config(core::model::OAuthProvider provider);

struct Endpoints {
  std::string auth_url;
  std::string token_url;
  std::string revocation_url;
};

// Test seam: points the endpoints at a local server. Not reachable from any
// setting.
void replace_endpoints_for_testing(Endpoints endpoints);

}  // namespace vandorelle::oauth
