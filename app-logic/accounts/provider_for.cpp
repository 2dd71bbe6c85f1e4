/*
 * Turns an account and the secret store into a ready mail provider, with failures passed back as
 * text. provider_for first obtains a credential supplier through account_auth_supplier, which
 * picks the OAuth2 or the password path, then hands it to provider_with, which picks the provider
 * class by IMAP host. The store is read while the supplier is being built; after that the
 * supplier's lambda owns the secret it needs and no longer touches the store.
 */
#include "app-logic/accounts/provider_for.hpp"

#include <array>

#include "core/text.hpp"
#include "providers/imap/backend.hpp"
#include "providers/imap/gmail/gmail_provider.hpp"
#include "providers/imap/imap_provider.hpp"

namespace vandorelle::app_logic::state::accounts {

using core::model::AuthSecret;
using core::provider::CredentialSupplier;
using core::provider::ProviderError;
using core::provider::Result;

namespace {

// The primary host and the one of Google's older mail domain.
constexpr std::array<std::string_view, 2> kGoogleImapHosts = {"imap.gmail.com", "imap.googlemail.com"};

// Two layers are unwrapped in order: the outer result fails when the store could not be read, the
// inner one is empty when nothing is stored. Each case gets its own message, and the token is
// moved out only after both checks.
std::expected<CredentialSupplier, std::string> oauth_supplier_for(const core::model::Account& account,
                                                                  const config::secret_store::SecretStore& store) {
  auto token = store.get_refresh_token(account.id);
  if (!token) return std::unexpected("Could not read the OAuth2 refresh token: " + token.error().to_string());
  if (!*token) return std::unexpected(std::string("No OAuth2 sign-in stored for this account \u2014 sign in again."));
  return oauth_auth_supplier(std::move(**token), account.imap.username, account.id,
                             oauth::token::token_manager(account.auth.provider));
}

std::expected<CredentialSupplier, std::string> password_supplier_for(const core::model::Account& account,
                                                                     const config::secret_store::SecretStore& store) {
  auto password = store.get(account.id, config::secret_store::SecretKind::Imap);
  if (!password) return std::unexpected("Could not read the IMAP password: " + password.error().to_string());
  if (!*password) return std::unexpected(std::string("No IMAP password stored for this account."));
  // The lambda owns the password and copies it into a new AuthSecret on each call, so one supplier
  // can serve repeated logins.
  return core::provider::make_supplier([secret = std::move(**password)]() -> Result<AuthSecret> {
    return AuthSecret{AuthSecret::Password{secret}};
  });
}

}  // namespace

// The whole host must match after lower-casing: "IMAP.Gmail.com" counts, while
// "mail.imap.gmail.com" does not.
bool is_google_imap_host(std::string_view host) {
  std::string lower = core::text::ascii_lower(host);
  for (std::string_view google : kGoogleImapHosts) {
    if (lower == google) return true;
  }
  return false;
}

ProviderError refresh_failure(const oauth::OAuthError& error) {
  std::string text = "OAuth2 token refresh failed: " + error.to_string();
  return error.kind() == oauth::OAuthError::Kind::RefreshRefused ? ProviderError::auth(std::move(text))
                                                                  : ProviderError::other(std::move(text));
}

CredentialSupplier oauth_auth_supplier(std::string refresh_token, std::string user, core::Uuid account_id,
                                       std::shared_ptr<oauth::token::TokenManager> tokens) {
  return core::provider::make_supplier(
      [refresh_token = std::move(refresh_token), user = std::move(user), account_id,
       tokens = std::move(tokens)]() -> Result<AuthSecret> {
        // Asked for at login time rather than captured, since access tokens expire; the captured
        // refresh token stays in place for the next call.
        auto access = tokens->access_token(account_id, refresh_token);
        if (!access) return std::unexpected(refresh_failure(access.error()));
        return AuthSecret{AuthSecret::OAuth2{user, std::move(*access)}};
      });
}

std::expected<CredentialSupplier, std::string> account_auth_supplier(
    const core::model::Account& account, const config::secret_store::SecretStoreHandle& secrets) {
  if (account.auth.is_oauth2()) return oauth_supplier_for(account, *secrets);
  return password_supplier_for(account, *secrets);
}

ProviderPtr provider_with(const core::model::Account& account, CredentialSupplier credentials,
                          core::sync_progress::SyncProgress progress) {
  // Built once and moved into whichever provider is chosen, so both kinds get the same account
  // settings, credentials and progress handle.
  providers::imap::backend::ImapBackend backend{account.imap, std::nullopt, std::move(credentials),
                                                std::move(progress), account.id};
  if (is_google_imap_host(account.imap.host)) {
    return std::make_unique<providers::imap::gmail::GmailProvider>(std::move(backend));
  }
  return std::make_unique<providers::imap::ImapProvider>(std::move(backend));
}

std::expected<ProviderPtr, std::string> provider_for(const core::model::Account& account,
                                                     const config::secret_store::SecretStoreHandle& secrets,
                                                     core::sync_progress::SyncProgress progress) {
  auto credentials = account_auth_supplier(account, secrets);
  // The supplier's text is passed on unchanged, and no provider is built without credentials.
  if (!credentials) return std::unexpected(std::move(credentials.error()));
  return provider_with(account, std::move(*credentials), std::move(progress));
}

}  // namespace vandorelle::app_logic::state::accounts
