/*
 * Tests the sign-in without an authorization server. The URL, PKCE, redirect and page helpers are
 * called directly, while sign_in runs with a replaced browser opener that records the call or
 * picks the listener's port out of the URL. Some tests change the client credentials in the
 * process environment and do not restore them, so each test that depends on them sets them first.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "oauth/flow.hpp"
#include "oauth/token_endpoint.hpp"

namespace vandorelle::oauth::flow {
namespace {

// The space in the client id is deliberate: it shows up as "+" in the expected authorization URL.
ProviderConfig config() {
  return {"client id", "secret", "https://auth.example/o/oauth2/v2/auth", "https://token.example/token",
          "https://token.example/revoke", "https://mail.google.com/"};
}

TEST(SignIn, AuthorizationUrlCarriesEveryParameterInOrder) {
  std::string url = detail::authorization_url(config(), "st", "ch", "http://localhost:54321");
  EXPECT_EQ(url,
            "https://auth.example/o/oauth2/v2/auth?response_type=code&client_id=client+id&state=st&code_challenge=ch"
            "&code_challenge_method=S256&redirect_uri=http%3A%2F%2Flocalhost%3A54321"
            "&scope=https%3A%2F%2Fmail.google.com%2F&access_type=offline&prompt=consent");
}

TEST(SignIn, PkceAndStateHaveTheirSizesAndTheChallengeIsTheVerifiersDigest) {
  auto pkce = detail::make_pkce();
  // 32 bytes are 256 bits, which need 43 characters of 6 bits; the 16 bytes of the state need 22.
  EXPECT_EQ(pkce.verifier.size(), 43u);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(pkce.verifier.data()), pkce.verifier.size(), digest);
  EXPECT_EQ(pkce.challenge, oauth::detail::base64url_unpadded(digest, sizeof digest));
  EXPECT_EQ(pkce.verifier.find_first_of("+/="), std::string::npos);
  EXPECT_EQ(detail::make_state().size(), 22u);
  EXPECT_NE(detail::make_state(), detail::make_state());
}

TEST(SignIn, RedirectParametersLastValueWinsAndFormDecoding) {
  struct Case {
    std::string target;
    std::optional<std::string> code, state;
  };
  // The cases cover a target without a query, a repeated name, escapes and "+" for a space, a
  // missing state, and names in the wrong case, which do not match. In the absolute URL the empty
  // piece between the ampersands is skipped, and the bare "code" yields an empty value, which
  // differs from no value.
  const Case cases[] = {
      {"/favicon.ico", std::nullopt, std::nullopt},
      {"/?code=a&code=b&state=s", "b", "s"},
      {"/?code=4%2F0Ab+c&state=x%3Dy", "4/0Ab c", "x=y"},
      {"/?code=only", "only", std::nullopt},
      {"http://localhost:5/?state=s&&code", "", "s"},
      {"/?Code=x&STATE=y", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto p = detail::redirect_params(c.target);
    ASSERT_TRUE(p) << c.target;
    EXPECT_EQ(p->code, c.code) << c.target;
    EXPECT_EQ(p->state, c.state) << c.target;
  }
}

TEST(SignIn, PagesAreCompleteHttpAnswers) {
  std::string p = detail::page("Waiting for sign-in\u2026");
  // The body's size is taken in bytes, so the test would notice a length counted in characters:
  // the ellipsis is one character but three bytes.
  std::string body = "<html><body><p>Waiting for sign-in\u2026</p></body></html>";
  EXPECT_EQ(p, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

TEST(SignIn, BadEndpointsAreRejected) {
  auto c = config();
  EXPECT_TRUE(build_client(c, "http://localhost:1"));
  // Only the token endpoint is broken, which shows that build_client looks beyond the
  // authorization URL.
  c.token_url = "not a url";
  auto r = build_client(c, "http://localhost:1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), OAuthError::Kind::InvalidEndpoint);
}

TEST(SignIn, WithoutClientCredentialsNothingStarts) {
  ::unsetenv("VANDORELLE_GOOGLE_CLIENT_ID");
  ::setenv("VANDORELLE_GOOGLE_CLIENT_SECRET", "s", 1);
  // The opener must stay untouched: the credentials are checked before a port is bound or a URL is
  // built.
  bool opened = false;
  SignInOptions options;
  options.open = [&](const std::string&) -> std::expected<void, std::string> {
    opened = true;
    return {};
  };
  auto r = sign_in(options);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), OAuthError::Kind::NoClientCredentials);
  EXPECT_FALSE(opened);
  ::setenv("VANDORELLE_GOOGLE_CLIENT_ID", "", 1);  // empty counts as unset
  EXPECT_FALSE(provider_config(core::model::OAuthProvider::Google));
}

// A browser tab closed without answering: the sign-in ends when cancelled,
// not when the wait limit runs out, and its listener is gone at once.
TEST(SignIn, ACancelledSignInStopsWaitingAndClosesItsListener) {
  ::setenv("VANDORELLE_GOOGLE_CLIENT_ID", "test-client-id.apps.example", 1);
  ::setenv("VANDORELLE_GOOGLE_CLIENT_SECRET", "test-client-secret", 1);
  // Carries the port from the thread that runs sign_in to the test. The opener may set it only
  // once, which holds because sign_in opens one URL.
  std::promise<int> port;
  SignInOptions options;
  options.wait_limit = std::chrono::seconds(600);
  options.open = [&](const std::string& url) -> std::expected<void, std::string> {
    // 13 is the length of "redirect_uri=". The value is still escaped, as in
    // "http%3A%2F%2Flocalhost%3A54321", so the port follows the last "%3A".
    auto redirect = url.substr(url.find("redirect_uri=") + 13);
    redirect = redirect.substr(0, redirect.find('&'));
    port.set_value(std::stoi(redirect.substr(redirect.rfind("%3A") + 3)));
    return {};
  };
  auto browser = port.get_future();
  // sign_in blocks until it has a result, so it needs a thread of its own while the test watches
  // and cancels it.
  auto result = std::async(std::launch::async, [&] { return sign_in(options); });
  if (browser.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Cancelling first lets result.get() return soon; otherwise a sign-in that had reached its
    // wait could hold the test for up to 600 seconds.
    options.cancel->cancel();
    FAIL() << "the browser was not opened: " << result.get().error().to_string();
  }
  const int listener_port = browser.get();
  // Still running after 100 ms shows that the sign-in is really waiting, so the cancel below ends
  // a wait and not a call that had already failed.
  ASSERT_EQ(result.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  options.cancel->cancel();
  auto r = result.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "sign-in was not completed: cancelled");

  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(listener_port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The connection has to be refused, because the listener must be closed by the time sign_in
  // returns.
  EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);

  // Cancelled before the browser would open: nothing opens.
  bool opened = false;
  SignInOptions early;
  // With the flag set beforehand, sign_in gets as far as building its state and then stops short
  // of the opener.
  early.cancel->cancel();
  early.open = [&](const std::string&) -> std::expected<void, std::string> {
    opened = true;
    return {};
  };
  EXPECT_FALSE(sign_in(early));
  EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace vandorelle::oauth::flow
