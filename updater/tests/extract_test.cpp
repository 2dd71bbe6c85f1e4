/*
 * Tests unpacking and checksum verification on real files in a temporary folder. The unpacking
 * tests write archive bytes to a file, run extract_binary into the "out" subfolder and compare the
 * returned path, contents or error; some refusals are also checked to leave that folder empty. The
 * cases of a loop share the subfolder, so a file written by one case is still there for the next.
 */
#include "updater/extract.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "updater/checksum.hpp"
#include "updater/tests/archive_fixture.hpp"

namespace vandorelle::updater {
namespace {

using namespace testing;
using Type = TarEntry::Type;

class Unpacking : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("extract-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "out");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path write(std::string_view name, std::string_view bytes) {
    // The stream closes on return, so the bytes are in the file before the caller opens it.
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return dir_ / name;
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::expected<std::filesystem::path, UpdateError> extract(const std::vector<TarEntry>& entries,
                                                            std::uint64_t max = kMaxBinaryBytes) {
    return extract_binary(write("a.tar.xz", tar_xz(entries)), dir_ / "out", max);
  }

  std::filesystem::path dir_;
};

TEST_F(Unpacking, FindsTheBinaryAtAnyDepth) {
  // The entry's folders are not recreated: each case ends up as out/vandorelle. A folder named
  // vandorelle and the longer name vandorelle2 do not count as the binary.
  const std::vector<TarEntry> archives[] = {
      {file("README", "hi"), file("vandorelle", "ELF top")},
      {directory("some-folder/"), file("some-folder/vandorelle", "ELF top")},
      {directory("vandorelle/"), file("vandorelle/vandorelle", "ELF top"), file("vandorelle2", "x")},
  };
  for (const auto& entries : archives) {
    auto binary = extract(entries);
    ASSERT_TRUE(binary) << binary.error().text();
    EXPECT_EQ(*binary, dir_ / "out" / "vandorelle");
    EXPECT_EQ(read(*binary), "ELF top");
    EXPECT_EQ(std::filesystem::status(*binary).permissions(), std::filesystem::perms(0755));
  }
  // The name match is exact and case-sensitive, and a directory does not satisfy it.
  for (const auto& entries : {std::vector{file("Vandorelle", "x")}, std::vector{file("vandorelle.bin", "x")},
                              std::vector{directory("vandorelle/")}}) {
    EXPECT_EQ(extract(entries).error(), UpdateError::binary_missing("vandorelle"));
  }
}

TEST_F(Unpacking, RefusesUnsafeEntriesAndWritesNothing) {
  // One bad entry refuses the whole archive, even where a good binary follows it and even where
  // the bad one does not have the binary's name, as in a/../../b.
  const std::vector<TarEntry> archives[] = {
      {file("/etc/vandorelle", "x"), file("vandorelle", "ok")},
      {file("../vandorelle", "x"), file("vandorelle", "ok")},
      {file("a/../../b", "x"), file("vandorelle", "ok")},
      {TarEntry{"vandorelle", "", Type::Symlink, "/bin/sh"}, file("bin/vandorelle", "ok")},
      {file("real", "x"), TarEntry{"vandorelle", "", Type::Hardlink, "real"}},
      {TarEntry{"dev/null", "", Type::CharDevice, ""}, file("vandorelle", "ok")},
  };
  for (const auto& entries : archives) {
    auto binary = extract(entries);
    ASSERT_FALSE(binary) << entries.front().path;
    EXPECT_EQ(binary.error().kind, UpdateError::Kind::Io) << entries.front().path;
    EXPECT_TRUE(binary.error().text().starts_with("refusing the update archive: entry ")) << binary.error().text();
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out"));
  }
}

// libarchive reads a plain tar even with only the XZ filter enabled.
TEST_F(Unpacking, RefusesAnArchiveThatIsNotXzCompressed) {
  // The empty tar has no binary either, yet the missing compression is what gets reported.
  for (const auto& entries : {std::vector{file("vandorelle", "ELF")}, std::vector<TarEntry>{}}) {
    auto binary = extract_binary(write("plain.tar.xz", tar(entries, false)), dir_ / "out");
    ASSERT_FALSE(binary);
    EXPECT_EQ(binary.error(), UpdateError::io("refusing the update archive: it is not XZ-compressed"));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out"));
  }
}

TEST_F(Unpacking, RefusesAnOversizedBinary) {
  // The limit is inclusive: 2048 bytes fail against 2047 and pass against 2048.
  auto binary = extract({file("vandorelle", std::string(2048, 'x'))}, 2047);
  ASSERT_FALSE(binary);
  EXPECT_EQ(binary.error().kind, UpdateError::Kind::Io);
  EXPECT_TRUE(extract({file("vandorelle", std::string(2048, 'x'))}, 2048));
}

TEST_F(Unpacking, DamagedArchivesAreIoErrors) {
  // Incompressible contents, so that cutting the archive cuts the binary.
  std::string noise(200000, '\0');
  std::uint32_t state = 1;
  // A fixed seed gives the same bytes on every run. The unsigned 32-bit state wraps around, and
  // the top byte is used because the low bits of such a generator repeat quickly.
  for (auto& c : noise) c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
  const std::string good = tar_xz({file("vandorelle", noise)});
  for (const std::string& bytes : {good.substr(0, good.size() / 2), std::string("not an archive at all")}) {
    auto binary = extract_binary(write("bad.tar.xz", bytes), dir_ / "out");
    ASSERT_FALSE(binary);
    EXPECT_EQ(binary.error().kind, UpdateError::Kind::Io) << binary.error().text();
  }
  EXPECT_EQ(extract_binary(dir_ / "missing.tar.xz", dir_ / "out").error().kind, UpdateError::Kind::Io);
}

TEST_F(Unpacking, ChecksumComparesTheFirstWordIgnoringCase) {
  const auto path = write("data", "abc");
  const std::string digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  std::string upper = digest;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The last text uses U+3000 and U+2003, so white space outside ASCII must also be skipped before
  // the word and end it.
  for (const std::string& text : {digest, upper + "  data\n", "\u3000" + digest + "\u2003other-name"}) {
    EXPECT_TRUE(verify_sha256(path, text)) << text;
  }
  // Text with no word in it is a mismatch, not a separate kind of error.
  EXPECT_EQ(verify_sha256(path, " \n\t").error(), UpdateError::checksum_mismatch("", digest));
  EXPECT_EQ(verify_sha256(path, "00" + digest.substr(2)).error(),
            UpdateError::checksum_mismatch("00" + digest.substr(2), digest));
  EXPECT_EQ(verify_sha256(dir_ / "missing", digest).error().kind, UpdateError::Kind::Io);
}

}  // namespace
}  // namespace vandorelle::updater
