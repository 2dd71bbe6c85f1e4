/*
 * Checks the pieces of the token code that need no network: how an endpoint's answer is read, when
 * a token expires, how credentials are encoded, and that a provider has one cache. The answer
 * cases feed status, content type and body straight to the reader and compare the exact error
 * text, so a change of wording there has to be made here too.
 */
#include <gtest/gtest.h>

#include "oauth/token.hpp"
#include "oauth/token_endpoint.hpp"

namespace vandorelle::oauth {
namespace {

TEST(TokenAnswer, FailureTextsByKindAndOnlyInvalidGrantRefuses) {
  struct Case {
    long status;
    std::string content_type, body, want;
    bool refused = false;
  };
  // The near misses matter most: a code that merely starts with invalid_grant, or a description
  // that equals it, must leave `refused` false. The text/plain case shows that a usable body is
  // still turned down for its type.
  const Case cases[] = {
      {400, "application/json", R"({"error":"invalid_grant","error_description":"Bad Request"})",
       "Server returned error response: invalid_grant: Bad Request", true},
      {400, "application/json", R"({"error":"invalid_grant","error_uri":"https://x/e"})",
       "Server returned error response: invalid_grant (see https://x/e)", true},
      {400, "application/json", R"({"error":"invalid_grantee"})", "Server returned error response: invalid_grantee"},
      {400, "application/json", R"({"error":"server_error","error_description":"invalid_grant"})",
       "Server returned error response: server_error: invalid_grant"},
      {401, "application/json", R"({"error":"invalid_client","error_uri":"https://x/e"})",
       "Server returned error response: invalid_client (see https://x/e)"},
      {400, "text/html", "<html>", "Failed to parse server response"},
      {200, "application/json", R"({"token_type":"Bearer"})", "Failed to parse server response"},
      {200, "text/plain", R"({"access_token":"a","token_type":"Bearer"})",
       "Other error: Unexpected response Content-Type: \"text/plain\", should be \"application/json\""},
      {200, "application/json", "", "Other error: Server returned empty response body"},
  };
  for (const auto& c : cases) {
    auto r = detail::read_token_answer(c.status, c.content_type, c.body);
    ASSERT_FALSE(r) << c.body;
    EXPECT_EQ(r.error().text, c.want);
    EXPECT_EQ(r.error().refused, c.refused) << c.body;
  }
  auto ok = detail::read_token_answer(200, "application/json; charset=utf-8",
                                      R"({"access_token":"at","token_type":"Bearer","expires_in":3599})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->access_token, "at");
  EXPECT_EQ(ok->expires_in, 3599);
  EXPECT_FALSE(ok->refresh_token);
}

TEST(TokenExpiry, OneMinuteEarlyAndNeverNegative) {
  auto now = std::chrono::steady_clock::now();
  // 3600 - 60 = 3540; a missing lifetime below gives the same result, as if it were an hour.
  EXPECT_EQ(token::expiry(now, 3600) - now, std::chrono::seconds(3540));
  EXPECT_EQ(token::expiry(now, 30), now);
  EXPECT_EQ(token::expiry(now, std::nullopt) - now, std::chrono::seconds(3540));
}

TEST(TokenManager, OneSharedCacheForTheProvider) {
  // Compares the pointers, so two managers with equal contents would fail.
  EXPECT_EQ(token::token_manager(core::model::OAuthProvider::Google),
            token::token_manager(core::model::OAuthProvider::Google));
}

TEST(BasicAuth, IdAndSecretAreFormEncodedBeforeBase64) {
  // "/" is byte 0x2F and ":" is 0x3A. Encoding the colon keeps it apart from the one that joins id
  // and secret.
  EXPECT_EQ(detail::form_urlencode("a b/c:d"), "a+b%2Fc%3Ad");
  EXPECT_EQ(detail::base64("id:sec"), "aWQ6c2Vj");
}

}  // namespace
}  // namespace vandorelle::oauth
