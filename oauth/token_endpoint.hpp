#pragma once
// Requests at the token endpoint: the authorization-code grant of a sign-in
// and the refresh-token grant. Failures come back as the short texts the
// sign-in and refresh errors carry, with whether the endpoint refused the
// grant itself.

#include <expected>
#include <optional>
#include <string>

#include "oauth/provider_config.hpp"

namespace vandorelle::oauth {

struct TokenResponse {
  std::string access_token;
  std::string token_type;
  std::optional<long long> expires_in;
  std::optional<std::string> refresh_token;
};

// Why a grant brought no token: the text the errors display, and whether the
// endpoint refused the grant (error code invalid_grant: the code or the
// refresh token is no longer valid) rather than failing to answer.
struct GrantError {
  std::string text;
  bool refused = false;
};

std::expected<TokenResponse, GrantError> exchange_code(const ProviderConfig& config, const std::string& code,
                                                       const std::string& verifier, const std::string& redirect_uri);

std::expected<TokenResponse, GrantError> refresh_grant(const ProviderConfig& config,
                                                       const std::string& refresh_token);

namespace detail {
// Reads a token endpoint's answer: a token response for 200, else an error
// response.
std::expected<TokenResponse, GrantError> read_token_answer(long status, const std::string& content_type,
                                                           const std::string& body);
// "application/x-www-form-urlencoded" encoding of one value.
std::string form_urlencode(const std::string& value);
std::string base64(const std::string& bytes);
std::string base64url_unpadded(const unsigned char* bytes, std::size_t len);
}  // namespace detail

}  // namespace vandorelle::oauth
