/*
 * Turns an error's kind and detail into the sentence shown to the user. Three kinds have fixed
 * texts that leave the detail out, so a detail given with them is reachable only through detail().
 */
#include "oauth/error.hpp"

#include <fmt/format.h>

namespace vandorelle::oauth {

std::string OAuthError::to_string() const {
  switch (kind_) {
    case Kind::NoClientCredentials:
      return "no OAuth2 client credentials configured for Google; provide a Google Cloud 'Desktop app' client's "
             "id/secret via VANDORELLE_GOOGLE_CLIENT_ID and VANDORELLE_GOOGLE_CLIENT_SECRET \u2014 set at runtime, "
             "or baked in at build time (see oauth/client-credentials.example)";
    case Kind::InvalidEndpoint: return "invalid OAuth2 endpoint URL: " + detail_;
    case Kind::Browser: return "could not open the browser for sign-in: " + detail_;
    case Kind::NotCompleted: return "sign-in was not completed: " + detail_;
    case Kind::StateMismatch: return "sign-in failed a security check (state mismatch); please retry";
    case Kind::CodeExchange: return "could not complete sign-in (code exchange failed): " + detail_;
    case Kind::NoRefreshToken:
      return "sign-in returned no refresh token; remove Vandorelle's access at "
             "https://myaccount.google.com/permissions and sign in again";
    case Kind::Refresh:
    // Both kinds read the same to the user; code that must tell a refused refresh token from a
    // passing failure has to compare kind().
    case Kind::RefreshRefused: return "could not refresh the access token: " + detail_;
    case Kind::Http: return "HTTP error talking to the OAuth2 server: " + detail_;
  }
  // Reached only if the kind holds a value outside the enumerators.
  return detail_;
}

}  // namespace vandorelle::oauth
