#pragma once
// The Google sign-in: authorization code with PKCE in the user's browser,
// received by a one-shot listener on the loopback interface.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "core/cancellation.hpp"
#include "oauth/error.hpp"
#include "oauth/provider_config.hpp"

namespace vandorelle::oauth::flow {

// Opens a URL in the user's browser; the error text is the launcher's.
using BrowserOpener = std::function<std::expected<void, std::string>(const std::string& url)>;

// The desktop's default browser (through GIO).
BrowserOpener default_browser();

struct SignInOptions {
  BrowserOpener open = default_browser();
  // How long the listener waits for the browser's redirect in all.
  std::chrono::seconds wait_limit{600};
  // Ends the wait from another thread: the listener is closed and the
  // sign-in fails as not completed ("cancelled"). Never null.
  std::shared_ptr<core::Cancellation> cancel = std::make_shared<core::Cancellation>();
};

// Blocks until the user has finished in the browser; the refresh token.
std::expected<std::string, OAuthError> sign_in(const SignInOptions& options = {});

// Checks the endpoints and the redirect URI (InvalidEndpoint otherwise).
std::expected<void, OAuthError> build_client(const ProviderConfig& config, const std::string& redirect_uri);

namespace detail {
struct Pkce {
  std::string verifier;
  std::string challenge;
};
Pkce make_pkce();
std::string make_state();
std::string authorization_url(const ProviderConfig& config, const std::string& state, const std::string& challenge,
                              const std::string& redirect_uri);
// The last "code", "state" and "error" values of a request target's query.
struct RedirectParams {
  std::optional<std::string> code, state, error;
};
std::optional<RedirectParams> redirect_params(const std::string& target);
std::string page(const std::string& message);
}  // namespace detail

}  // namespace vandorelle::oauth::flow
