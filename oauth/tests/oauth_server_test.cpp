// Sign-in, token refresh and revocation against a local authorization
// server speaking OAuth 2.0 (tests/support/oauth_endpoints.py). The browser
// is a test client that follows the authorization URL to the loopback
// redirect.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <thread>

#include "http/client.hpp"
#include "oauth/flow.hpp"
#include "oauth/token.hpp"
#include "tests/support/https_fixture.hpp"

namespace vandorelle::oauth {
namespace {

using Kind = OAuthError::Kind;

// Points the OAuth code at the test server and plays the browser on background threads. Endpoints,
// credentials and the server's mode outlive a single test, so SetUp sets all of them again and a
// test may change them freely.
class OAuthServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto peer = testing::HttpsPeer::from_environment();
    // The skip leaves SetUp at once. TearDown still runs, with no threads to join.
    if (!peer) GTEST_SKIP() << "run inside tests/support/with-https-server";
    peer_ = *peer;
    peer_.trust();
    ::setenv("VANDORELLE_GOOGLE_CLIENT_ID", "test-client-id.apps.example", 1);
    ::setenv("VANDORELLE_GOOGLE_CLIENT_SECRET", "test-client-secret", 1);
    replace_endpoints_for_testing({peer_.url("/oauth/auth"), peer_.url("/oauth/token"), peer_.url("/oauth/revoke")});
    set_mode("normal");
  }
  void TearDown() override {
    // The threads use this fixture's members, so they must end before it goes away; destroying a
    // std::thread that is still joinable would also terminate the process.
    for (auto& t : browsers_) t.join();
  }

  // Switches the server's behaviour for the requests that follow, until the next call.
  void set_mode(const std::string& mode) {
    http::Request r{.url = peer_.url("/oauth/mode"), .post = true, .form = {{"mode", mode}}};
    ASSERT_TRUE(http::fetch(r));
  }

  // The server's counters keep running from test to test, so tests compare a reading with an
  // earlier one and not with a fixed number.
  int stat(const std::string& name) {
    auto r = http::fetch(http::Request{.url = peer_.url("/oauth/stats")});
    return nlohmann::json::parse(r->body).at(name).get<int>();
  }

  // A browser that first sends `before` raw request lines to the loopback
  // listener, then follows the authorization URL to the redirect.
  flow::SignInOptions browser(std::vector<std::string> before = {}) {
    flow::SignInOptions options;
    options.wait_limit = std::chrono::seconds(20);
    options.open = [this, before](const std::string& url) -> std::expected<void, std::string> {
      // sign_in starts to accept connections only after the opener has returned. Following the URL
      // inside the opener would therefore block: the client would wait for an answer that nobody
      // is yet ready to give.
      browsers_.emplace_back([this, url, before] {
        auto redirect = url.substr(url.find("redirect_uri=") + 13);
        redirect = redirect.substr(0, redirect.find('&'));
        auto port = std::stoi(redirect.substr(redirect.rfind("%3A") + 3));
        // The stray requests go out one by one, each waiting for its answer, so they reach the
        // listener before the real redirect and their pages are stored in the order given.
        for (const auto& line : before) pages_.push_back(raw_request(port, line));
        // The redirect leads to plain http on the loopback interface, which an https-only request
        // would not follow.
        http::Request r{.url = url, .https_only = false};
        // One hop is enough: from the authorization endpoint to the listener.
        r.max_redirects = 1;
        auto answer = http::fetch(r);
        if (answer) pages_.push_back(answer->body);
      });
      return {};
    };
    return options;
  }

  // Sends one request line with a minimal header and returns everything up to the close of the
  // connection, status line included. The result is empty if the connection fails or is closed
  // without an answer.
  static std::string raw_request(int port, const std::string& line) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      std::string request = line + "\r\nHost: localhost\r\n\r\n";
      (void)::write(fd, request.data(), request.size());
      char buf[4096];
      ssize_t n;
      while ((n = ::read(fd, buf, sizeof buf)) > 0) answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
  }

  std::string sign_in_refresh_token() {
    auto token = flow::sign_in(browser());
    EXPECT_TRUE(token) << token.error().to_string();
    // After a failed sign-in the expectation above is recorded and the test goes on with an empty
    // token instead of reading a missing value.
    return token.value_or("");
  }

  testing::HttpsPeer peer_;
  std::vector<std::thread> browsers_;
  std::vector<std::string> pages_;
};

TEST_F(OAuthServerTest, SignInWithPkceYieldsTheRefreshToken) {
  auto token = flow::sign_in(browser());
  ASSERT_TRUE(token) << token.error().to_string();
  EXPECT_EQ(token->rfind("rt-", 0), 0u);
  // sign_in can return before the browser thread has stored its page, so the thread is joined
  // before pages_ is read. It is then removed because TearDown would otherwise join it a second
  // time.
  browsers_.back().join();
  browsers_.pop_back();
  ASSERT_EQ(pages_.size(), 1u);
  EXPECT_EQ(pages_[0], "<html><body><p>Signed in to Vandorelle. You can close this tab and return to the app.</p></body></html>");
}

TEST_F(OAuthServerTest, StrayRequestsAreAnsweredWithoutEndingTheSignIn) {
  int exchanges = stat("exchanges");
  // Four strays come before the real redirect, which makes five pages: a target without a query, a
  // code with a foreign state, a line of a single word, and a refusal with a foreign state. Were
  // the state ignored, the second or the fourth would end the sign-in.
  auto token = flow::sign_in(browser({"GET /favicon.ico HTTP/1.1", "GET /?code=forged&state=not-ours HTTP/1.1",
                                      "NONSENSE", "GET /?error=access_denied&state=forged HTTP/1.1"}));
  ASSERT_TRUE(token) << token.error().to_string();
  browsers_.back().join();
  browsers_.pop_back();
  ASSERT_EQ(pages_.size(), 5u);
  EXPECT_NE(pages_[0].find("Waiting for sign-in\u2026"), std::string::npos);
  EXPECT_NE(pages_[1].find("does not belong to the running sign-in"), std::string::npos);
  EXPECT_EQ(pages_[2], "");  // not a request: closed without an answer
  EXPECT_NE(pages_[3].find("Waiting for sign-in"), std::string::npos);
  // One exchange in all: the forged code never reached the token endpoint.
  EXPECT_EQ(stat("exchanges"), exchanges + 1);
}

TEST_F(OAuthServerTest, SignInFailuresByKind) {
  struct Case {
    std::string mode;
    Kind kind;
    std::string text;
  };
  // In the first case the browser part succeeds and the token answer falls short; in the second
  // the redirect itself brings the error, with the right state.
  const Case cases[] = {
      {"no_refresh", Kind::NoRefreshToken, "sign-in returned no refresh token"},
      {"deny", Kind::NotCompleted, "sign-in was not completed: the authorization server answered access_denied"},
  };
  for (const auto& c : cases) {
    set_mode(c.mode);
    auto r = flow::sign_in(browser());
    ASSERT_FALSE(r) << c.mode;
    EXPECT_EQ(r.error().kind(), c.kind) << c.mode;
    // rfind with position 0 matches only at the start, so this checks a prefix and leaves the rest
    // of the text open.
    EXPECT_EQ(r.error().to_string().rfind(c.text, 0), 0u) << r.error().to_string();
  }
}

TEST_F(OAuthServerTest, ACodeTheServerRejectsFailsTheExchange) {
  ::setenv("VANDORELLE_GOOGLE_CLIENT_SECRET", "wrong-secret", 1);
  // The authorization URL carries only the client id, so the wrong secret goes unnoticed until the
  // code is exchanged. The server's own explanation has to survive into the final text.
  auto r = flow::sign_in(browser());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(),
            "could not complete sign-in (code exchange failed): Server returned error response: invalid_client: "
            "client authentication failed");
}

TEST_F(OAuthServerTest, AccessTokensAreCachedUntilTheyExpireOrAreForgotten) {
  std::string refresh = sign_in_refresh_token();
  auto manager = token::token_manager(core::model::OAuthProvider::Google);
  // A new account id has no cached token, so the first request must go to the server.
  auto account = core::Uuid::new_v4();
  int before = stat("refreshes");
  ASSERT_EQ(manager->access_token(account, refresh).value_or(""), "test-oauth-token");
  ASSERT_TRUE(manager->access_token(account, refresh));
  // Two requests but one refresh: the second was answered from the cache. Forgetting the account
  // then forces another, for a total of two.
  EXPECT_EQ(stat("refreshes"), before + 1);
  manager->forget(account);
  ASSERT_TRUE(manager->access_token(account, refresh));
  EXPECT_EQ(stat("refreshes"), before + 2);

  set_mode("short_lived");
  auto other = core::Uuid::new_v4();
  ASSERT_TRUE(manager->access_token(other, refresh));
  ASSERT_TRUE(manager->access_token(other, refresh));
  // Short-lived tokens are not reused, so both requests for the second account refresh: 2 + 2 = 4.
  EXPECT_EQ(stat("refreshes"), before + 4);
}

TEST_F(OAuthServerTest, RevocationAndRefreshAfterIt) {
  std::string refresh = sign_in_refresh_token();
  ASSERT_TRUE(revoke::revoke(refresh));
  // The new account id rules out a cached access token, which would hide the revocation.
  auto r = token::token_manager(core::model::OAuthProvider::Google)->access_token(core::Uuid::new_v4(), refresh);
  ASSERT_FALSE(r);
  // The kind sets a refused token apart from other refresh failures; the text below begins the
  // same for both.
  EXPECT_EQ(r.error().kind(), OAuthError::Kind::RefreshRefused);
  EXPECT_EQ(r.error().to_string(),
            "could not refresh the access token: Server returned error response: invalid_grant: Token has been "
            "expired or revoked.");
  set_mode("revoke_fails");
  auto failed = revoke::revoke(refresh);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "HTTP error talking to the OAuth2 server: revocation failed: HTTP 503");
}

TEST_F(OAuthServerTest, AnUnreachableTokenEndpointIsARequestFailure) {
  // Only the token endpoint is moved, to a loopback port where no server is expected, so the
  // connection itself fails.
  replace_endpoints_for_testing({peer_.url("/oauth/auth"), "https://127.0.0.1:1/token", peer_.url("/oauth/revoke")});
  auto r = token::token_manager(core::model::OAuthProvider::Google)->access_token(core::Uuid::new_v4(), "rt-x");
  ASSERT_FALSE(r);
  // Not RefreshRefused: a server that cannot be reached has said nothing about the refresh token,
  // which may still be valid.
  EXPECT_EQ(r.error().kind(), Kind::Refresh);
  EXPECT_EQ(r.error().to_string(), "could not refresh the access token: Request failed");
}

}  // namespace
}  // namespace vandorelle::oauth
