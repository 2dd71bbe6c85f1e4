/*
 * Tests the release check against a local HTTPS server: a test publishes a manifest or other body
 * there, runs the check or a fetch through HostedManifestSource, and looks at the result. A
 * check's result has two layers, an error or a success that may hold no update, so the tests first
 * assert that the call succeeded and then look inside. The fixture skips the tests when the server
 * is not available.
 */
#include "updater/check.hpp"

#include <gtest/gtest.h>

#include "tests/support/https_fixture.hpp"
#include "updater/hosted_manifest_source.hpp"

namespace vandorelle::updater {
namespace {

using vandorelle::testing::HttpsPeer;

class ReleaseCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // `peer_` stays empty without the server; the skip keeps the test bodies from running, so they
    // can use it unchecked.
    peer_ = HttpsPeer::from_environment();
    if (!peer_) GTEST_SKIP() << "needs the local HTTPS server: run through tests/support/with-https-server";
    peer_->trust();
  }

  // Publishes a manifest with `tag` and `assets` (name, url pairs) and checks it from `current`.
  std::expected<std::optional<UpdateInfo>, UpdateError> check(std::string_view manifest,
                                                               std::string_view current = "0.1.2") {
    // Each call puts its manifest at the same path, so a loop checks its newest one. `current`
    // must parse, as the result is dereferenced unchecked.
    peer_->put("/downloads/latest.json", manifest);
    return check_for_target(*Version::parse(current), HostedManifestSource(peer_->url("/downloads/latest.json")),
                            kTarget);
  }

  // Pieces are joined without escaping, so `tag` and `assets` must already be valid inside JSON.
  static std::string manifest(std::string_view tag, std::string_view assets, int schema = 1) {
    return "{\"schema_version\": " + std::to_string(schema) + ", \"tag\": \"" + std::string(tag) +
           "\", \"notes_url\": \"https://r.test/notes\", \"assets\": [" + std::string(assets) + "]}";
  }

  std::optional<HttpsPeer> peer_;
};

// The names differ only at the end and each URL has its own number, so the result shows which
// asset was picked: 2 for the archive, 3 for its checksum.
constexpr std::string_view kAssets =
    R"({"name": "app-x86_64-unknown-linux-gnu.zip", "url": "https://r.test/1"},
       {"name": "app-x86_64-unknown-linux-gnu.tar.xz", "url": "https://r.test/2"},
       {"name": "app-x86_64-unknown-linux-gnu.tar.xz.sha256", "url": "https://r.test/3"})";

TEST_F(ReleaseCheck, NewerReleaseYieldsThisPlatformsArchive) {
  for (std::string_view tag : {"v1.2.0", "1.2.0"}) {
    auto info = check(manifest(tag, kAssets));
    ASSERT_TRUE(info) << info.error().text();
    ASSERT_TRUE(*info) << tag;
    EXPECT_EQ(**info, (UpdateInfo{*Version::parse("1.2.0"), std::string(tag), "https://r.test/notes",
                                  "https://r.test/2", "https://r.test/3"}));
  }
  // With no checksum asset listed, the address is the archive's with .sha256 added.
  auto without_checksum = check(manifest("v1.2.0", R"({"name": "x86_64-unknown-linux-gnu.tar.xz", "url": "u"})"));
  ASSERT_TRUE(without_checksum && *without_checksum);
  EXPECT_EQ((*without_checksum)->checksum_url, "u.sha256");
}

TEST_F(ReleaseCheck, SameOlderOrPreReleaseIsNoUpdate) {
  for (std::string_view tag : {"v0.1.2", "v0.1.2-beta.1", "v0.0.9"}) {
    auto info = check(manifest(tag, kAssets));
    ASSERT_TRUE(info) << tag;
    EXPECT_FALSE(*info) << tag;
  }
  // 0.1.2 has no build metadata and so ranks below 0.1.2+build.5, which makes this an update.
  auto build_only = check(manifest("v0.1.2+build.5", kAssets));  // only build metadata differs
  ASSERT_TRUE(build_only);
  EXPECT_TRUE(*build_only);
}

TEST_F(ReleaseCheck, FailuresCarryTheirTexts) {
  // The capital V is not an accepted prefix, and 01 is a pre-release number with a leading zero.
  const struct {
    std::string manifest;
    UpdateError expected;
  } cases[] = {
      {manifest("V1.2.0", kAssets), UpdateError::bad_tag("V1.2.0")},
      {manifest("v0.0.1-01", kAssets), UpdateError::bad_tag("v0.0.1-01")},  // bad even though older
      {manifest("v1.2.0", R"({"name": "app-aarch64-apple-darwin.tar.xz", "url": "u"})"),
       UpdateError::no_asset("v1.2.0", "x86_64-unknown-linux-gnu")},
      {manifest("v1.2.0", kAssets, 2), UpdateError::network("manifest schema 2 is newer than supported 1")},
  };
  for (const auto& c : cases) {
    auto info = check(c.manifest);
    ASSERT_FALSE(info) << c.manifest;
    EXPECT_EQ(info.error(), c.expected);
  }
}

TEST_F(ReleaseCheck, MalformedManifestsAreNetworkErrors) {
  // In turn: notes_url missing, notes_url null, tag given twice, text cut off, and no JSON at all.
  for (std::string_view text : {R"({"schema_version":1,"tag":"v1.2.0","assets":[]})",
                                R"({"schema_version":1,"tag":"v1.2.0","notes_url":null,"assets":[]})",
                                R"({"schema_version":1,"tag":"v1.2.0","tag":"v9.9.9","notes_url":"n","assets":[]})",
                                "{\"schema_version\": 1,", "<html>not json</html>"}) {
    auto info = check(text);
    ASSERT_FALSE(info) << text;
    EXPECT_EQ(info.error().kind, UpdateError::Kind::Network);
    EXPECT_TRUE(info.error().text().starts_with("network request failed: malformed release manifest: "))
        << info.error().text();
  }
}

TEST_F(ReleaseCheck, ManifestMustBeServedOverHttps) {
  peer_->put("/downloads/latest.json", manifest("v1.2.0", kAssets));
  const auto version = *Version::parse("0.1.2");
  // Plain HTTP is refused both as the first address and as the target of a redirect from HTTPS;
  // the redirect further down that stays on HTTPS is followed.
  const std::string urls[] = {
      peer_->plain_url("/downloads/latest.json"),
      peer_->url("/__redirect?to=" + peer_->plain_url("/downloads/latest.json")),
  };
  for (const auto& url : urls) {
    auto info = check_for_target(version, HostedManifestSource(url), kTarget);
    ASSERT_FALSE(info) << url;
    EXPECT_EQ(info.error().kind, UpdateError::Kind::Network) << url;
  }
  auto redirected = check_for_target(
      version, HostedManifestSource(peer_->url("/__redirect?to=" + peer_->url("/downloads/latest.json"))), kTarget);
  ASSERT_TRUE(redirected) << redirected.error().text();
  EXPECT_TRUE(*redirected);

  const auto missing = peer_->url("/downloads/none.json");
  EXPECT_EQ(check_for_target(version, HostedManifestSource(missing), kTarget).error(),
            UpdateError::network(missing + ": status code 404"));
}

TEST_F(ReleaseCheck, FetchTextCapsTheBodyAndReplacesInvalidUtf8) {
  const HostedManifestSource source(peer_->url("/unused"));
  // E9 opens a three-byte UTF-8 sequence that the "!" does not continue, so that one byte becomes
  // U+FFFD, encoded EF BF BD.
  peer_->put("/notes.txt", "caf\xE9!");
  EXPECT_EQ(source.fetch_text(peer_->url("/notes.txt")), "caf\xEF\xBF\xBD!");
  // The cap is 10 * 1024 * 1024 = 10485760 bytes: one byte more fails, exactly that many passes.
  auto huge = source.fetch_text(peer_->url("/__stream/10485761"));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().kind, UpdateError::Kind::Network);
  EXPECT_EQ(source.fetch_text(peer_->url("/__stream/10485760"))->size(), 10485760u);
}

}  // namespace
}  // namespace vandorelle::updater
