#pragma once
// The error of the Google sign-in, the access-token cache and revocation.

#include <cstdint>
#include <string>

#include "core/model.hpp"

namespace vandorelle::oauth {

class OAuthError {
 public:
  enum class Kind : std::uint8_t {
    NoClientCredentials = 0,
    InvalidEndpoint,
    Browser,
    NotCompleted,
    StateMismatch,
    CodeExchange,
    NoRefreshToken,
    Refresh,
    Http,
    // The token endpoint refused the refresh grant: the refresh token is no
    // longer valid. Displayed as Refresh.
    RefreshRefused,
  };

  OAuthError(Kind kind, std::string detail = {}) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  std::string to_string() const;

  friend bool operator==(const OAuthError&, const OAuthError&) = default;

 private:
  Kind kind_;
  std::string detail_;
};

}  // namespace vandorelle::oauth
