// The effect runner's pure pieces: blocking jobs that throw, the retention
// cut-off and the log archive.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <ctime>
#include <fstream>
#include <map>
#include <stdexcept>

#include "app-logic/effect/retention.hpp"
#include "app-logic/effect/run_blocking.hpp"
#include "app-logic/effect/zip_dir.hpp"
#include "tests/support/temp_dir.hpp"

namespace vandorelle::app_logic::effect {
namespace {

namespace fs = std::filesystem;
using core::model::RetentionWindow;
using ::testing::MatchesRegex;
using Text = std::expected<int, std::string>;

// An error the job returns passes through without label or change; only a throw is rewritten. Both
// reach the caller as the error of the same expected type.
TEST(RunBlocking, PassesResultsOnAndTurnsAThrowIntoTheLabelledPanicText) {
  EXPECT_EQ(run_blocking("lookup", [] { return Text(7); }), Text(7));
  EXPECT_EQ(run_blocking("lookup", [] { return Text(std::unexpected("no autoconfig")); }),
            Text(std::unexpected("no autoconfig")));

  auto thrown = run_blocking("html view", []() -> Text { throw std::runtime_error("bad \"tag\""); });
  ASSERT_FALSE(thrown);
  // Quotes inside the exception's message are escaped with a backslash, so `bad "tag"` appears as
  // `bad \"tag\"` between the outer quotes.
  EXPECT_THAT(thrown.error(), MatchesRegex(R"(html view task panicked: task [0-9]+ panicked with message "bad \\"tag\\"")"));

  auto silent = run_blocking("send", []() -> Text { throw 42; });
  ASSERT_FALSE(silent);
  // A thrown int carries no message, so the text ends after "panicked". The pattern must match the
  // whole string, so an empty or invented message part would fail.
  EXPECT_THAT(silent.error(), MatchesRegex("send task panicked: task [0-9]+ panicked"));
}

// Seven days before 14 December is 7 December at the same time of day. An offset of 3600 seconds
// changes how the time is shown, not the instant, so the cut-off is the same and still ends in Z.
// A quarter second is kept as ".25" without trailing zeros, and an unbounded window has no
// cut-off.
TEST(RetentionCutoff, IsNowMinusTheWindowInUtc) {
  // 2026-12-14T18:46:10Z
  const core::DateTime now = core::DateTime::from_unix(1797273970);
  core::DateTime fractional = now;
  fractional.nanos = 250'000'000;
  struct Case {
    RetentionWindow window;
    core::DateTime now;
    std::optional<std::string> cutoff;
  };
  const Case cases[] = {
      {RetentionWindow::Days7, now, "2026-12-07T18:46:10Z"},
      {RetentionWindow::Days7, now.with_offset(3600), "2026-12-07T18:46:10Z"},
      {RetentionWindow::Days7, fractional, "2026-12-07T18:46:10.25Z"},
      {RetentionWindow::Days30, now, "2026-11-14T18:46:10Z"},
      {RetentionWindow::Days365, now, "2025-12-14T18:46:10Z"},
      {RetentionWindow::AllTime, now, std::nullopt},
  };
  for (const auto& c : cases) {
    core::model::Account a;
    a.retention = c.window;
    EXPECT_EQ(retention_cutoff(a, c.now), c.cutoff);
  }
}

struct ZipEntry {
  std::string data;
  zip_uint16_t method;
  time_t mtime;
};

// Gives the entries by name, or an empty map when the archive cannot be opened. That case is
// reported with EXPECT because ASSERT can only be used in functions returning void.
std::map<std::string, ZipEntry> read_zip(const fs::path& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  EXPECT_NE(archive, nullptr) << error;
  std::map<std::string, ZipEntry> out;
  if (!archive) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    // Sized from the uncompressed length in the entry's record, so the read has room for the whole
    // content.
    std::string data(st.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    zip_fread(file, data.data(), data.size());
    zip_fclose(file);
    // The name in `st` belongs to the archive, so it is copied into the map before zip_close
    // releases it.
    out[st.name] = {data, st.comp_method, st.mtime};
  }
  zip_close(archive);
  return out;
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// `tmp` must be declared before `logs`, whose initialiser uses its path; members are initialised
// in declaration order.
class ZipDir : public ::testing::Test {
 protected:
  vandorelle::testing::TempDir tmp;
  fs::path logs = tmp.path() / "logs";
  void SetUp() override { fs::create_directory(logs); }
};

// Of the five things in the folder only two are entries: the directory with its inner file, the
// symbolic link and the old export at the target path are left out. Following the link would store
// crash-1.txt twice.
TEST_F(ZipDir, TakesRegularFilesOnlyAndNeverTheArchiveItIsWriting) {
  write(logs / "vandorelle.log.2026-12-14", std::string(100'000, 'x'));
  write(logs / "crash-1.txt", "boom");
  fs::create_directory(logs / "old");
  write(logs / "old" / "inner.log", "nested");
  fs::create_symlink(logs / "crash-1.txt", logs / "link.log");
  write(logs / "export.zip", "previous export");
  // Each entry is dated by its file (to the two seconds a zip date holds).
  const std::map<std::string, std::time_t> modified = {{"vandorelle.log.2026-12-14", 1'797'240'030},
                                                       {"crash-1.txt", 1'797'154'002}};
  // The dates are set after the writing, which would otherwise reset them. Both values are even,
  // so they survive the two-second steps unchanged and can be compared exactly.
  for (const auto& [name, time] : modified) {
    const timespec times[2] = {{time, 0}, {time, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (logs / name).c_str(), times, 0), 0);
  }

  auto count = zip_dir(logs, logs / "export.zip");
  ASSERT_TRUE(count) << count.error();
  EXPECT_EQ(*count, 2u);
  auto entries = read_zip(logs / "export.zip");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries["crash-1.txt"].data, "boom");
  EXPECT_EQ(entries["vandorelle.log.2026-12-14"].data, std::string(100'000, 'x'));
  for (const auto& [name, e] : entries) {
    EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << name;
    EXPECT_EQ(e.mtime, modified.at(name)) << name;
  }
  struct stat st;
  ASSERT_EQ(::stat((logs / "export.zip").c_str(), &st), 0);
  // The mask can only be read by replacing it, so it is set to 0 and put back at once. With a mask
  // of 022 the archive must have mode 0644, the same as an ordinary new file.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(ZipDir, NothingToExportLeavesNoArchive) {
  fs::create_directory(logs / "sub");
  // One target is outside the log folder and one inside. In both cases the file already at that
  // path must be gone afterwards, and the inner one must not be counted as a log to export.
  for (fs::path dest : {tmp.path() / "out.zip", logs / "out.zip"}) {
    write(dest, "old file at the chosen path");
    auto count = zip_dir(logs, dest);
    ASSERT_FALSE(count);
    EXPECT_EQ(count.error(), "No log files to export.");
    EXPECT_FALSE(fs::exists(dest)) << dest;
  }
}

// A log is present in the first case, so the failure can only come from the target's missing
// folder. The second has a valid target and a missing source, and both give the same text.
TEST_F(ZipDir, FailuresNameTheSystemError) {
  write(logs / "a.log", "a");
  auto no_dir = zip_dir(logs, tmp.path() / "missing" / "out.zip");
  ASSERT_FALSE(no_dir);
  EXPECT_EQ(no_dir.error(), "Could not export logs: No such file or directory (os error 2)");

  auto no_source = zip_dir(tmp.path() / "nope", tmp.path() / "out.zip");
  ASSERT_FALSE(no_source);
  EXPECT_EQ(no_source.error(), "Could not export logs: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vandorelle::app_logic::effect
