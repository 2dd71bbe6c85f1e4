// The Gmail provider against the test mail server in its Gmail layout
// ("[Gmail]/" role folders, labels as folders holding copies), logging in
// with XOAUTH2 and access tokens from the local authorization server.

#include <gtest/gtest.h>

#include "oauth/provider_config.hpp"
#include "oauth/token.hpp"
#include "providers/imap/gmail/gmail_provider.hpp"
#include "providers/tests/imap/mail_fixture.hpp"
#include "tests/support/https_fixture.hpp"

namespace vandorelle::providers::imap::testing {
namespace {

using Kind = core::provider::ProviderError::Kind;

// Runs the Gmail provider on messages placed straight into server folders, then checks which
// display folder each cached copy ends up in and what its actions do on the server. SetUp points
// the OAuth code at the local HTTPS peer before a provider is made. put stores the copies, gmail
// builds a provider whose credentials come from a refresh token, load syncs through it, and
// folders_of reduces the result to the folders of one id. Server-side effects are read through a
// second client, not through the provider's own cache.
class GmailTest : public MailServerTest {
 protected:
  void SetUp() override {
    MailServerTest::SetUp();
    // A skip in the base SetUp returns only from that function, so without this check the set-up
    // below would run with no mail server.
    if (IsSkipped()) return;
    auto peer = vandorelle::testing::HttpsPeer::from_environment();
    if (!peer) GTEST_SKIP() << "run inside tests/support/with-https-server";
    peer->trust();
    ::setenv("VANDORELLE_GOOGLE_CLIENT_ID", "test-client-id.apps.example", 1);
    ::setenv("VANDORELLE_GOOGLE_CLIENT_SECRET", "test-client-secret", 1);
    // The order is authorization, token, revocation. This has to come before the first login,
    // because the supplier in gmail() asks the token manager for an access token.
    oauth::replace_endpoints_for_testing(
        {peer->url("/oauth/auth"), peer->url("/oauth/token"), peer->url("/oauth/revoke")});
  }

  // Takes the backend of the base fixture's provider and replaces its credentials alone. The
  // supplier captures id and refresh_token by value, so it can outlive this call.
  gmail::GmailProvider gmail(std::string refresh_token = "rt-test") {
    backend::ImapBackend b = provider().backend();
    auto id = account_.id;
    // What a Google account's supplier does: a current access token for the
    // stored refresh token, for an XOAUTH2 login.
    b.credentials = core::provider::make_supplier([id, refresh_token]() -> core::provider::Result<AuthSecret> {
      // The token is requested each time the supplier runs, not when the provider is built. A
      // refused refresh therefore surfaces from load_messages as an Auth error, which the revoked
      // sign-in test relies on.
      auto token = oauth::token::token_manager(core::model::OAuthProvider::Google)->access_token(id, refresh_token);
      if (!token) return std::unexpected(core::provider::ProviderError::auth("OAuth2 token refresh failed: " +
                                                                             token.error().to_string()));
      return AuthSecret{AuthSecret::OAuth2{"test", *token}};
    });
    return gmail::GmailProvider(std::move(b));
  }

  std::vector<Message> load(gmail::GmailProvider& p) {
    auto r = p.load_messages(account_);
    EXPECT_TRUE(r) << r.error().to_string();
    return r.value_or(std::vector<Message>{});
  }

  // Sorted, so expectations do not depend on load order. Duplicates stay in, so a message cached
  // twice in one folder fails the comparison.
  static std::vector<std::string> folders_of(const std::vector<Message>& all, const std::string& id) {
    std::vector<std::string> out;
    for (const auto& m : all) {
      if (m.id == id) out.push_back(m.folder);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // One message under several labels, as the server shows it: a copy in each.
  void put(const std::string& id, std::initializer_list<const char*> folders) {
    // All copies carry the same id, which is what folders_of later collects them by.
    for (const char* f : folders) append(f, simple_message(id, id));
  }
};

TEST_F(GmailTest, EachMessageIsCachedOnceAcrossLabelsInboxAndAllMail) {
  for (const char* f : {"Beta", "Alpha", "Archive", "archive"}) create(f);
  put("g-labels@t", {"INBOX", "Beta", "Alpha", "[Gmail]/All Mail"});
  put("g-inbox@t", {"INBOX", "[Gmail]/All Mail"});
  put("g-archived@t", {"[Gmail]/All Mail"});
  put("g-sent-label@t", {"[Gmail]/Sent Mail", "Beta", "[Gmail]/All Mail"});
  put("g-sent-trash@t", {"[Gmail]/Sent Mail", "[Gmail]/Trash"});
  put("g-user-archive@t", {"Archive"});
  put("g-lower-archive@t", {"archive"});

  auto p = gmail();
  auto all = load(p);
  using V = std::vector<std::string>;
  // One label is kept although the message lies in four folders, and it is Alpha even though Beta
  // was filled first.
  EXPECT_EQ(folders_of(all, "g-labels@t"), V{"Alpha"});
  EXPECT_EQ(folders_of(all, "g-inbox@t"), V{"INBOX"});
  EXPECT_EQ(folders_of(all, "g-archived@t"), V{"Archive"});
  EXPECT_EQ(folders_of(all, "g-sent-label@t"), V{"Sent"});
  // Sent and Trash are both kept, unlike a label next to All Mail. The parentheses stop the macro
  // from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(folders_of(all, "g-sent-trash@t"), (V{"Sent", "Trash"}));
  EXPECT_EQ(folders_of(all, "g-user-archive@t"), V{});  // a user folder named like a role is no label
  // Only the exact spelling "Archive" collides with the display name of All Mail, so the
  // lower-case folder remains a label.
  EXPECT_EQ(folders_of(all, "g-lower-archive@t"), V{"archive"});
  for (const auto& m : all) {
    if (m.id == "g-sent-trash@t") {
      EXPECT_EQ(m.is_trashed, m.folder == "Trash");
    }
  }

  auto names = p.list_folders();
  ASSERT_TRUE(names) << names.error().to_string();
  // rfind with position 0 can match only at the start, so a result of 0 means the name begins with
  // "[Gmail]".
  for (const auto& n : *names) EXPECT_NE(n.rfind("[Gmail]", 0), 0u) << n;
  EXPECT_NE(std::find(names->begin(), names->end(), "Alpha"), names->end());
}

TEST_F(GmailTest, ActionsReachTheServerFolderBehindTheDisplayFolder) {
  create("Dest");
  put("g-move@t", {"[Gmail]/All Mail"});
  put("g-seen@t", {"[Gmail]/Trash"});
  put("g-keep@t", {"INBOX"});
  auto p = gmail();
  auto all = load(p);
  auto pick = [&](const std::string& id) { return *find(all, id); };

  // The cached copy says "Archive", which is not where the server holds it. The move succeeds only
  // if that name is turned back into "[Gmail]/All Mail".
  ASSERT_TRUE(p.move_message(pick("g-move@t"), "Dest"));
  auto other = other_client();
  EXPECT_EQ(other->uid_fetch_headers("Dest", *other->uid_search_all("Dest"))->size(), 1u);

  Message trashed = pick("g-seen@t");
  ASSERT_TRUE(p.set_seen(trashed, true));
  auto flags = other->uid_fetch_flags("[Gmail]/Trash", *other->uid_search_all("[Gmail]/Trash"));
  ASSERT_TRUE(flags);
  // Asks for any seen message because the trash may hold others besides this one.
  EXPECT_TRUE(std::any_of(flags->begin(), flags->end(), [](auto f) { return f.second; }));

  auto refused = p.delete_message(pick("g-keep@t"));  // not in the trash: nothing happens
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "the message could not be located in the store: g-keep@t");
  ASSERT_TRUE(p.delete_message(trashed));
}

TEST_F(GmailTest, AFolderTheServerNoLongerListsIsDropped) {
  create("Gone");
  put("g-gone@t", {"Gone"});
  auto p = gmail();
  EXPECT_EQ(folders_of(load(p), "g-gone@t"), std::vector<std::string>{"Gone"});
  ASSERT_TRUE(other_client()->delete_folder("Gone"));
  // The same provider loads twice: the first load caches the message, so the second has to remove
  // it and not merely fail to find it.
  EXPECT_TRUE(folders_of(load(p), "g-gone@t").empty());
}

TEST_F(GmailTest, ARevokedSignInIsAnAuthenticationFailure) {
  auto p = gmail("rt-revoked");
  auto r = p.load_messages(account_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), Kind::Auth);
  EXPECT_EQ(r.error().to_string(),
            "authentication failed: OAuth2 token refresh failed: could not refresh the access token: Server "
            "returned error response: invalid_grant: Token has been expired or revoked.");
}

}  // namespace
}  // namespace vandorelle::providers::imap::testing
