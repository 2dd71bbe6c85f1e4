/*
 * Runs the self-updater end to end against a local HTTPS server, inside a temporary tree that
 * stands in for a real installation. The tests publish an archive with its checksum file, hand the
 * resulting release to the installer, then judge the outcome by the executable's bytes and the
 * listing of its folder. The executable path is process-wide state: setup points it at the
 * temporary program and teardown clears it. The last test needs neither server nor tree and checks
 * path handling alone.
 */
#include "updater/install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <fmt/core.h>

#include "tests/support/https_fixture.hpp"
#include "updater/executable.hpp"
#include "updater/hosted_manifest_source.hpp"
#include "updater/tests/archive_fixture.hpp"

namespace vandorelle::updater {
namespace {

namespace fs = std::filesystem;
using vandorelle::testing::HttpsPeer;
using namespace testing;

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    peer_ = HttpsPeer::from_environment();
    if (!peer_) GTEST_SKIP() << "needs the local HTTPS server: run through tests/support/with-https-server";
    peer_->trust();
    // The process id keeps test programs running side by side apart. Tests within one process
    // share the name, so each relies on the removal in TearDown.
    dir_ = fs::temp_directory_path() / ("install-test-" + std::to_string(::getpid()));
    exe_ = dir_ / "bin" / "vandorelle";
    fs::create_directories(exe_.parent_path());
    write(exe_, "old program");
    // A mode unlike the usual default for new files, so a replacement that lost the old mode would
    // be noticed.
    fs::permissions(exe_, fs::perms(0750));
    set_executable_path_for_testing(exe_);
  }
  void TearDown() override {
    set_executable_path_for_testing(std::nullopt);
    // GoogleTest calls TearDown even after a skipped SetUp, when dir_ is still empty; with an
    // error code the removal then does nothing and does not throw.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static void write(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The scratch file lies in dir_, not in bin, so it stays out of folder_listing.
  std::string sha256_of(std::string_view bytes) {
    write(dir_ / "digest-input", bytes);
    return *sha256_hex(dir_ / "digest-input");
  }

  // Publishes `archive` with a checksum file (its digest unless given) and
  // returns the release that points at them.
  UpdateInfo publish(std::string_view name, const std::string& archive, std::optional<std::string> checksum = {}) {
    const std::string path = "/rel/" + std::string(name);
    peer_->put(path, archive);
    // value_or evaluates its argument even when a checksum is given, so the digest is computed
    // either way. The default is laid out as sha256sum prints it, digest, two spaces, name;
    // callers that pass their own give a bare digest.
    peer_->put(path + ".sha256", checksum.value_or(sha256_of(archive) + "  " + std::string(name) + "\n"));
    return UpdateInfo{*Version::parse("1.2.0"), "v1.2.0", "https://r.test/notes", peer_->url(path),
                      peer_->url(path + ".sha256")};
  }

  std::expected<void, UpdateError> install(const UpdateInfo& info) {
    return download_and_install(HostedManifestSource(peer_->url("/unused")), info);
  }

  // Everything in the executable's folder: only the executable may remain.
  std::vector<std::string> folder_listing() const {
    // directory_iterator promises no order; comparing whole vectors works because a single name is
    // expected.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(exe_.parent_path())) names.push_back(entry.path().filename());
    return names;
  }

  std::optional<HttpsPeer> peer_;
  fs::path dir_, exe_;
};

TEST_F(Install, ReplacesTheExecutableKeepingItsModeAndLeavesNothingBehind) {
  auto first = publish("app.tar.xz", tar_xz({directory("app/"), file("app/vandorelle", "new program")}));
  first.asset_url = peer_->url("/__redirect?to=" + first.asset_url);  // an https redirect is followed
  ASSERT_TRUE(install(first)) << install(first).error().text();
  EXPECT_EQ(read(exe_), "new program");
  EXPECT_EQ(fs::status(exe_).permissions(), fs::perms(0750));
  EXPECT_EQ(folder_listing(), std::vector<std::string>{"vandorelle"});

  // A second installation in the same process replaces the same path again.
  auto second = publish("app2.tar.xz", tar_xz({file("vandorelle", "newer program")}));
  ASSERT_TRUE(install(second));
  EXPECT_EQ(read(exe_), "newer program");
  EXPECT_EQ(folder_listing(), std::vector<std::string>{"vandorelle"});
}

TEST_F(Install, ReplacesTheFileASymlinkedExecutablePointsTo) {
  const fs::path real = dir_ / "real" / "vandorelle-1.0";
  fs::create_directories(real.parent_path());
  fs::rename(exe_, real);
  fs::create_symlink(real, exe_);
  ASSERT_TRUE(install(publish("app.tar.xz", tar_xz({file("vandorelle", "new program")}))));
  // is_symlink does not follow the link, so this fails if the new file took the place of the link
  // instead of its target.
  EXPECT_TRUE(fs::is_symlink(exe_));
  EXPECT_EQ(read(real), "new program");
}

TEST_F(Install, FailuresLeaveTheExecutableUntouched) {
  std::string noise(100000, '\0');
  std::uint32_t state = 7;
  // The fixed seed gives the same bytes on each run, and they barely compress, so cutting the
  // archive in half still loses program data. The top byte is taken because the low bits of such a
  // generator repeat after short cycles.
  for (auto& c : noise) c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
  const std::string good = tar_xz({file("vandorelle", noise)});
  const std::string truncated = good.substr(0, good.size() / 2);
  // The two truncated cases differ in their digest. With the digest of the whole archive, the
  // checksum comparison stops the install; with the digest of the cut bytes that comparison passes
  // and unpacking fails, hence Io. The later cases also carry matching digests, so they get past
  // the checksum.
  const struct {
    const char* name;
    UpdateInfo info;
    UpdateError::Kind kind;
  } cases[] = {
      {"wrong checksum", publish("a1.tar.xz", good, std::string(64, '0')), UpdateError::Kind::ChecksumMismatch},
      {"truncated download", publish("a2.tar.xz", truncated, sha256_of(good)), UpdateError::Kind::ChecksumMismatch},
      {"truncated archive", publish("a7.tar.xz", truncated), UpdateError::Kind::Io},
      {"path traversal", publish("a3.tar.xz", tar_xz({file("../vandorelle", "x"), file("vandorelle", "x")})),
       UpdateError::Kind::Io},
      {"link", publish("a4.tar.xz", tar_xz({TarEntry{"vandorelle", "", TarEntry::Type::Symlink, "/bin/sh"}})),
       UpdateError::Kind::Io},
      {"oversized member", publish("a5.tar.xz", oversized_member_tar_xz()), UpdateError::Kind::Io},
      {"no binary", publish("a6.tar.xz", tar_xz({file("vandorelle.bin", "x")})), UpdateError::Kind::BinaryMissing},
  };
  for (const auto& c : cases) {
    auto result = install(c.info);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().kind, c.kind) << c.name << ": " << result.error().text();
    EXPECT_EQ(read(exe_), "old program") << c.name;
    EXPECT_EQ(folder_listing(), std::vector<std::string>{"vandorelle"}) << c.name;
  }
}

TEST_F(Install, DownloadsMustSucceedOverHttps) {
  const auto good = publish("app.tar.xz", tar_xz({file("vandorelle", "new program")}));
  UpdateInfo missing = good, plain = good, redirected = good, no_checksum = good;
  missing.asset_url = peer_->url("/rel/none.tar.xz");
  plain.asset_url = peer_->plain_url("/rel/app.tar.xz");
  // Starts on HTTPS but is sent on to plain HTTP, so checking the first URL alone would not catch
  // it.
  redirected.asset_url = peer_->url("/__redirect?to=" + peer_->plain_url("/rel/app.tar.xz"));
  no_checksum.checksum_url = peer_->url("/rel/none.sha256");
  EXPECT_EQ(install(missing).error(), UpdateError::network(missing.asset_url + ": status code 404"));
  EXPECT_EQ(install(no_checksum).error(), UpdateError::network(no_checksum.checksum_url + ": status code 404"));
  for (const auto& info : {plain, redirected}) {
    auto result = install(info);
    ASSERT_FALSE(result) << info.asset_url;
    EXPECT_EQ(result.error().kind, UpdateError::Kind::Network) << result.error().text();
  }
  EXPECT_EQ(read(exe_), "old program");
  EXPECT_EQ(folder_listing(), std::vector<std::string>{"vandorelle"});
}

TEST_F(Install, AnAssetUrlEndingInADotSegmentIsRefusedBeforeDownload) {
  const auto good = publish("app.tar.xz", tar_xz({file("vandorelle", "new program")}));
  // Drops what was logged so far, so the check at the end sees just the requests made by the
  // installs.
  peer_->take_request_log();
  // %2e and %2E both decode to a dot, and a query or fragment is not part of the path:
  // /rel/..?name=app.tar.xz ends in a file name, yet its last segment is two dots.
  for (const char* tail : {"/rel/..", "/rel/.", "/rel/%2e%2E", "/rel/.%2E", "/rel/..?name=app.tar.xz", "/rel/.#top"}) {
    UpdateInfo info = good;
    info.asset_url = peer_->url(tail);
    auto result = install(info);
    ASSERT_FALSE(result) << tail;
    EXPECT_EQ(result.error().text(),
              fmt::format("network request failed: refusing the asset URL \"{}\": its last path segment is a dot "
                          "segment",
                          info.asset_url));
  }
  EXPECT_TRUE(peer_->take_request_log().empty()) << "nothing may be downloaded";
  EXPECT_EQ(read(exe_), "old program");
  EXPECT_EQ(folder_listing(), std::vector<std::string>{"vandorelle"});
}

TEST_F(Install, BuildTreesNeverUpdate) {
  const auto info = publish("app.tar.xz", tar_xz({file("vandorelle", "new program")}));
  peer_->take_request_log();
  for (const char* folder : {"target", "TARGET", "Target"}) {
    const fs::path exe = dir_ / "proj" / folder / "release" / "vandorelle";
    fs::create_directories(exe.parent_path());
    write(exe, "dev build");
    set_executable_path_for_testing(exe);
    EXPECT_FALSE(is_updatable_install()) << folder;
    EXPECT_EQ(install(info).error(),
              UpdateError::not_updatable("development build or CMake target directory"));
    EXPECT_EQ(read(exe), "dev build");
  }
  EXPECT_TRUE(peer_->take_request_log().empty()) << "nothing may be downloaded";

  set_executable_path_for_testing(exe_);
  EXPECT_TRUE(is_updatable_install());
  // This test program itself runs from the project's build folder.
  set_executable_path_for_testing(std::nullopt);
  EXPECT_FALSE(is_updatable_install());
}

TEST(ExecutablePath, DropsTheDeletedMarkerOnlyWhenTheFileIsThere) {
  // Linux appends this marker to the target of /proc/self/exe once the running file is unlinked.
  // The temporary folder serves as a path that exists: if it is /tmp, then "/tmp (deleted)" gives
  // /tmp. Where the shortened path does not exist, the text is kept whole.
  const fs::path existing = fs::temp_directory_path();
  EXPECT_EQ(live_path_of(existing.native() + " (deleted)"), existing);
  EXPECT_EQ(live_path_of("/no/such/vandorelle (deleted)"), fs::path("/no/such/vandorelle (deleted)"));
  EXPECT_EQ(live_path_of("/usr/bin/vandorelle"), fs::path("/usr/bin/vandorelle"));
}

}  // namespace
}  // namespace vandorelle::updater
