#pragma once
// Which provider serves an account, and the credential supplier every login
// of the account draws on. Both are built afresh for each effect and dropped
// when it ends; the secret is read from the store on the calling worker, so
// it never travels inside an effect or a message.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "config/secret_store.hpp"
#include "core/model.hpp"
#include "core/provider.hpp"
#include "core/sync_progress.hpp"
#include "oauth/error.hpp"
#include "oauth/token.hpp"

namespace vandorelle::app_logic::state::accounts {

using ProviderPtr = std::unique_ptr<core::provider::EmailProvider>;

// The Gmail provider for Google's IMAP hosts (compared ASCII-case-blind),
// the plain IMAP provider for every other host; the sign-in method plays no
// part. Fails with the supplier's text.
std::expected<ProviderPtr, std::string> provider_for(const core::model::Account& account,
                                                     const config::secret_store::SecretStoreHandle& secrets,
                                                     core::sync_progress::SyncProgress progress);

// The account's provider logging in with `credentials`, for a caller that
// already holds the supplier (a reply's send and its Sent copy share one).
ProviderPtr provider_with(const core::model::Account& account, core::provider::CredentialSupplier credentials,
                          core::sync_progress::SyncProgress progress);

// Reads the account's IMAP item once (password or refresh token). Every
// login, the SMTP login of a reply included, uses this supplier.
std::expected<core::provider::CredentialSupplier, std::string> account_auth_supplier(
    const core::model::Account& account, const config::secret_store::SecretStoreHandle& secrets);

// Hands out an XOAUTH2 secret with a current access token on each call.
core::provider::CredentialSupplier oauth_auth_supplier(std::string refresh_token, std::string user,
                                                       core::Uuid account_id,
                                                       std::shared_ptr<oauth::token::TokenManager> tokens);

bool is_google_imap_host(std::string_view host);

// A failed refresh as a provider error: only the token endpoint's refusal of
// the grant means the sign-in has expired (Auth); a network failure or any
// other trouble is a transport failure (Other), so no re-authentication is
// asked for while the user is merely offline.
core::provider::ProviderError refresh_failure(const oauth::OAuthError& error);

}  // namespace vandorelle::app_logic::state::accounts
