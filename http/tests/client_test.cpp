#include "http/client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/https_fixture.hpp"
#include "tls/anchors.hpp"

namespace vandorelle::http {
namespace {

using namespace std::chrono_literals;
using testing::HttpsPeer;

class HttpClient : public ::testing::Test {
 protected:
  void SetUp() override {
    peer_ = HttpsPeer::from_environment();
    if (!peer_) GTEST_SKIP() << "needs the local HTTPS server: run through tests/support/with-https-server";
    peer_->trust();
    dir_ = std::filesystem::temp_directory_path() / ("http-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::optional<HttpsPeer> peer_;
  std::filesystem::path dir_;
};

TEST_F(HttpClient, GetReturnsBodyAndStatus) {
  peer_->put("/hello.txt", "hello\nworld");
  auto ok = fetch({.url = peer_->url("/hello.txt")});
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "hello\nworld");

  // An error status is an answer, not a failure: callers decide what it means.
  auto missing = fetch({.url = peer_->url("/__status/404")});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST_F(HttpClient, SendsUserAgentOnlyWhenGiven) {
  auto with = fetch({.url = peer_->url("/__echo"), .user_agent = "vandorelle-test"});
  ASSERT_TRUE(with);
  EXPECT_NE(with->body.find(R"("user-agent": "vandorelle-test")"), std::string::npos) << with->body;
  auto without = fetch({.url = peer_->url("/__echo")});
  ASSERT_TRUE(without);
  EXPECT_EQ(without->body.find("user-agent"), std::string::npos) << without->body;
}

TEST_F(HttpClient, PostsEncodedFormWithBasicAuth) {
  auto echo = fetch({.url = peer_->url("/__echo"),
                     .post = true,
                     .form = {{"grant_type", "authorization_code"}, {"code", "a b&c=d/é"}},
                     .basic_auth = BasicAuth{"client", "s3cret"}});
  ASSERT_TRUE(echo) << echo.error().message;
  EXPECT_NE(echo->body.find(R"("method": "POST")"), std::string::npos);
  EXPECT_NE(echo->body.find(R"("content-type": "application/x-www-form-urlencoded")"), std::string::npos);
  EXPECT_NE(echo->body.find(R"("body": "grant_type=authorization_code&code=a%20b%26c%3Dd%2F%C3%A9")"),
            std::string::npos)
      << echo->body;
  EXPECT_NE(echo->body.find(R"("authorization": "Basic Y2xpZW50OnMzY3JldA==")"), std::string::npos);
}

TEST_F(HttpClient, RedirectsFollowOnlyWhenAllowedAndOnlyToHttps) {
  peer_->put("/target.txt", "arrived");
  const auto to_https = peer_->url("/__redirect?to=" + peer_->url("/target.txt"));
  auto followed = fetch({.url = to_https, .max_redirects = 5});
  ASSERT_TRUE(followed) << followed.error().message;
  EXPECT_EQ(followed->body, "arrived");

  auto not_followed = fetch({.url = to_https});
  ASSERT_TRUE(not_followed);
  EXPECT_EQ(not_followed->status, 302);

  auto to_plain = fetch({.url = peer_->url("/__redirect?to=" + peer_->plain_url("/target.txt")), .max_redirects = 5});
  ASSERT_FALSE(to_plain);
  EXPECT_EQ(to_plain.error().kind, ErrorKind::Transport);

  const auto loop = peer_->url("/__redirect?to=" + peer_->url("/__redirect?to=" + peer_->url("/target.txt")));
  EXPECT_FALSE(fetch({.url = loop, .max_redirects = 1}));
}

TEST_F(HttpClient, PlainHttpOnlyWhenHttpsIsNotRequired) {
  peer_->put("/plain.txt", "plain");
  auto refused = fetch({.url = peer_->plain_url("/plain.txt")});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Transport);
  auto allowed = fetch({.url = peer_->plain_url("/plain.txt"), .https_only = false});
  ASSERT_TRUE(allowed) << allowed.error().message;
  EXPECT_EQ(allowed->body, "plain");
}

TEST_F(HttpClient, TrustsOnlyTheConfiguredAnchors) {
  peer_->put("/hello.txt", "hello");
  tls::replace_anchors_for_testing(std::string(tls::web_pki_roots_pem()));
  auto untrusted = fetch({.url = peer_->url("/hello.txt")});
  peer_->trust();
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().kind, ErrorKind::Transport);
}

TEST_F(HttpClient, BodyOverTheCapFails) {
  peer_->put("/big.bin", std::string(4096, 'x'));
  for (const auto* path : {"/big.bin", "/__stream/4096"}) {  // with and without Content-Length
    auto capped = fetch({.url = peer_->url(path), .max_body_bytes = 4095});
    ASSERT_FALSE(capped) << path;
    EXPECT_EQ(capped.error().kind, ErrorKind::TooLarge) << path;
    auto fits = fetch({.url = peer_->url(path), .max_body_bytes = 4096});
    ASSERT_TRUE(fits) << path << ": " << fits.error().message;
    EXPECT_EQ(fits->body.size(), 4096u);
  }
}

TEST_F(HttpClient, TimeOutEndsTheRequest) {
  auto hung = fetch({.url = peer_->url("/__hang"), .timeout = 300ms});
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error().kind, ErrorKind::Transport);
}

TEST_F(HttpClient, StreamsSuccessfulBodiesToFile) {
  peer_->put("/archive.bin", std::string("\0\x01\x02 binary", 10));
  peer_->put("/empty.bin", "");
  const auto dest = dir_ / "out.bin";
  auto ok = fetch_to_file({.url = peer_->url("/archive.bin")}, dest);
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(read(dest), std::string("\0\x01\x02 binary", 10));

  auto empty = fetch_to_file({.url = peer_->url("/empty.bin")}, dir_ / "empty.bin");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "empty.bin"));

  auto missing = fetch_to_file({.url = peer_->url("/__status/404")}, dest);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(read(dest), std::string("\0\x01\x02 binary", 10)) << "an error status must not touch the file";

  auto unwritable = fetch_to_file({.url = peer_->url("/archive.bin")}, dir_ / "no-such-dir" / "out.bin");
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error().kind, ErrorKind::Io);
}

}  // namespace
}  // namespace vandorelle::http
