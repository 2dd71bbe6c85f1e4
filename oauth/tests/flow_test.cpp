#include <gtest/gtest.h>

#include <openssl/sha.h>

#include "oauth/flow.hpp"
#include "oauth/token_endpoint.hpp"

namespace vandorelle::oauth::flow {
namespace {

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
  std::string body = "<html><body><p>Waiting for sign-in\u2026</p></body></html>";
  EXPECT_EQ(p, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

TEST(SignIn, BadEndpointsAreRejected) {
  auto c = config();
  EXPECT_TRUE(build_client(c, "http://localhost:1"));
  c.token_url = "not a url";
  auto r = build_client(c, "http://localhost:1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), OAuthError::Kind::InvalidEndpoint);
}

TEST(SignIn, WithoutClientCredentialsNothingStarts) {
  ::unsetenv("VANDORELLE_GOOGLE_CLIENT_ID");
  ::setenv("VANDORELLE_GOOGLE_CLIENT_SECRET", "s", 1);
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

}  // namespace
}  // namespace vandorelle::oauth::flow
