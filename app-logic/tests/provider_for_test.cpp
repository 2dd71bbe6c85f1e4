// Which provider an account gets, the credential supplier's texts, and how a
// failed token refresh is classified.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app-logic/accounts/provider_for.hpp"
#include "app-logic/tests/support/fakes.hpp"
#include "oauth/provider_config.hpp"
#include "providers/imap/gmail/gmail_provider.hpp"
#include "providers/imap/imap_provider.hpp"

namespace vandorelle::app_logic::state::accounts {
namespace {

using core::model::Account;
using core::model::AuthMethod;
using core::model::AuthSecret;
using core::model::OAuthProvider;
using core::provider::ProviderError;
using app_logic::testing::MemorySecretStore;
using oauth::OAuthError;
using Kind = ProviderError::Kind;

// The sign-in method is put in after create, which takes none. Tests that store a secret keep the
// returned account and use its id as the key, so the account passed on must be the same object.
Account account(std::string host, AuthMethod auth = AuthMethod::password()) {
  Account a = Account::create("T", {{"me@example.org", std::nullopt}}, {std::move(host), 993, {}, "me"});
  a.auth = auth;
  return a;
}

// One per case, so that neither a stored secret nor the failing flag reaches the next case. The
// handle shares the store, so changes made through `store` after it was handed out are still
// visible behind it.
struct Fixture {
  std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
  config::secret_store::SecretStoreHandle handle() const { return store; }
};

// The host alone decides: a password account on a Google host gets the Gmail provider, and a
// Google sign-in on another host does not. The host with a longer tail,
// "imap.gmail.com.example.org", guards against a mere prefix match, and the mixed-case one against
// comparing letter case.
TEST(ProviderFor, GoogleHostsGetTheGmailProviderWhateverTheSignIn) {
  struct Case {
    const char* host;
    AuthMethod auth;
    bool gmail;
  };
  const Case cases[] = {
      {"imap.gmail.com", AuthMethod::oauth2(OAuthProvider::Google), true},
      {"IMAP.Gmail.COM", AuthMethod::oauth2(OAuthProvider::Google), true},
      {"imap.googlemail.com", AuthMethod::password(), true},
      {"imap.gmail.com", AuthMethod::password(), true},
      {"imap.gmail.com.example.org", AuthMethod::password(), false},
      {"mail.example.org", AuthMethod::oauth2(OAuthProvider::Google), false},
  };
  for (const auto& c : cases) {
    Fixture f;
    Account a = account(c.host, c.auth);
    // Building a provider fails without a stored secret. The Imap slot is the only one filled
    // here, and it serves both password and OAuth2 accounts.
    ASSERT_TRUE(f.store->set(a.id, config::secret_store::SecretKind::Imap, "secret"));
    auto p = provider_for(a, f.handle(), core::sync_progress::make());
    ASSERT_TRUE(p) << p.error();
    bool is_gmail = dynamic_cast<providers::imap::gmail::GmailProvider*>(p->get()) != nullptr;
    // Both casts are checked because the two classes must stay unrelated: if the Gmail provider
    // derived from the IMAP one, the second cast would succeed for Google hosts too and the
    // `!c.gmail` check would fail.
    bool is_imap = dynamic_cast<providers::imap::ImapProvider*>(p->get()) != nullptr;
    EXPECT_EQ(is_gmail, c.gmail) << c.host;
    EXPECT_EQ(is_imap, !c.gmail) << c.host;
  }
}

// A store that answers "nothing there" and a store that cannot be read give different texts, and
// each has a password and an OAuth2 wording. The host is the same in all cases, so only the
// sign-in method selects the wording.
TEST(ProviderFor, MissingOrUnreadableSecretsFailWithTheirTexts) {
  struct Case {
    AuthMethod auth;
    bool failing;
    const char* text;
  };
  const Case cases[] = {
      {AuthMethod::password(), false, "No IMAP password stored for this account."},
      {AuthMethod::password(), true, "Could not read the IMAP password: credential store error: the keyring is locked"},
      {AuthMethod::oauth2(OAuthProvider::Google), false,
       "No OAuth2 sign-in stored for this account \u2014 sign in again."},
      {AuthMethod::oauth2(OAuthProvider::Google), true,
       "Could not read the OAuth2 refresh token: credential store error: the keyring is locked"},
  };
  for (const auto& c : cases) {
    Fixture f;
    // Set before the call, because the secret is read while the provider is being built; that is
    // why the error comes from provider_for itself and not from a later request.
    f.store->fail = c.failing;
    auto p = provider_for(account("imap.gmail.com", c.auth), f.handle(), core::sync_progress::make());
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error(), c.text);
  }
}

// Both kinds are stored under the same account id with different values, so a lookup of the wrong
// kind shows up as "smtp-pw" instead of passing unnoticed.
TEST(AccountAuthSupplier, PasswordAccountsGetTheStoredImapPasswordNotTheSmtpOne) {
  Fixture f;
  Account a = account("mail.example.org");
  ASSERT_TRUE(f.store->set(a.id, config::secret_store::SecretKind::Imap, "imap-pw"));
  ASSERT_TRUE(f.store->set(a.id, config::secret_store::SecretKind::Smtp, "smtp-pw"));
  auto supplier = account_auth_supplier(a, f.handle());
  ASSERT_TRUE(supplier) << supplier.error();
  // Read once when built: a later change reaches only the next supplier.
  ASSERT_TRUE(f.store->set(a.id, config::secret_store::SecretKind::Imap, "changed"));
  // The second call shows that the supplier keeps its password and does not hand it over once. The
  // first star unwraps the expected, the second the pointer to the callable.
  for (int call = 0; call < 2; ++call) {
    auto secret = (**supplier)();
    ASSERT_TRUE(secret);
    EXPECT_EQ(std::get<AuthSecret::Password>(secret->value).password, "imap-pw");
  }
}

// The error's kind decides, not its text: "invalid_grant" also appears in a Refresh and in an Http
// case, and both stay Other. Matching on the text would turn such failures into authentication
// failures.
TEST(RefreshFailure, OnlyARefusedGrantIsAnAuthenticationFailure) {
  struct Case {
    OAuthError error;
    Kind kind;
  };
  const Case cases[] = {
      {{OAuthError::Kind::RefreshRefused,
        "Server returned error response: invalid_grant: Token has been expired or revoked."},
       Kind::Auth},
      {{OAuthError::Kind::Refresh, "Request failed"}, Kind::Other},
      {{OAuthError::Kind::Refresh, "Server returned error response: server_error: invalid_grant"}, Kind::Other},
      {{OAuthError::Kind::Refresh, "Failed to parse server response"}, Kind::Other},
      {{OAuthError::Kind::Http, "Server returned error response: invalid_grant"}, Kind::Other},
      {{OAuthError::Kind::NoClientCredentials}, Kind::Other},
  };
  for (const auto& c : cases) {
    ProviderError e = refresh_failure(c.error);
    EXPECT_EQ(e.kind(), c.kind) << c.error.detail();
    // The prefix is the same for both outcomes, and the full to_string() follows it, so it also
    // holds for the case built without a detail text.
    EXPECT_EQ(e.detail(), "OAuth2 token refresh failed: " + c.error.to_string());
  }
}

// The client id and secret are set first because missing credentials are also classified as Other
// with the same prefix, and the test could then pass without trying the endpoint. The variables
// and endpoints stay set for the whole process, not just for this test.
TEST(OAuthAuthSupplier, AnUnreachableTokenEndpointIsATransportFailure) {
  ::setenv("VANDORELLE_GOOGLE_CLIENT_ID", "test-client-id", 1);
  ::setenv("VANDORELLE_GOOGLE_CLIENT_SECRET", "test-client-secret", 1);
  // Nothing listens on port 1 of the loopback interface.
  oauth::replace_endpoints_for_testing(
      {"https://127.0.0.1:1/auth", "https://127.0.0.1:1/token", "https://127.0.0.1:1/revoke"});
  // Unlike account_auth_supplier this returns the supplier directly, with no error to check: the
  // refresh token is passed in, and a failure appears only when the supplier is called.
  auto supplier = oauth_auth_supplier("rt", "me", core::Uuid{}, std::make_shared<oauth::token::TokenManager>());
  auto secret = (*supplier)();
  ASSERT_FALSE(secret);
  EXPECT_EQ(secret.error().kind(), Kind::Other);
  // Only the prefix is compared, as the rest describes the connection failure and depends on the
  // network library.
  EXPECT_TRUE(secret.error().detail().starts_with("OAuth2 token refresh failed: ")) << secret.error().detail();
}

}  // namespace
}  // namespace vandorelle::app_logic::state::accounts
