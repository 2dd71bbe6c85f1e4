/*
 * Checks the day file writer against real files in a temporary directory, with a clock passed in
 * as a function so that the date is under the test's control. Older files are made first in a
 * known order of birth, then the writer is created and the directory's names and contents are
 * compared with what should be left. The file system must record birth times, since both the
 * pruning and the helpers here rest on them.
 */
#include "logging/day_file.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

#include "logging/tests/test_support.hpp"

namespace vandorelle::logging {
namespace {

using testing::file_names;
using testing::read_file;
using testing::TempDir;

constexpr std::int64_t kMicrosPerDay = 86'400'000'000;
constexpr std::int64_t kDec14Noon = 1'797'249'600'000'000;  // 2026-12-14T12:00:00Z

statx_timestamp birth_time(const std::filesystem::path& path) {
  struct statx st {};
  ::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &st);
  return st.stx_btime;
}

bool later(const statx_timestamp& a, const statx_timestamp& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Creates the files one after another with strictly increasing birth times
// (file system clocks are coarse, so a file may have to be made again).
void create_in_order(const std::filesystem::path& dir, const std::vector<std::string>& names) {
  // Starts at zero, so the first file is accepted as soon as it has a birth time at all.
  statx_timestamp previous{};
  for (const std::string& name : names) {
    const auto path = dir / name;
    while (true) {
      std::ofstream(path) << name;
      if (later(birth_time(path), previous)) break;
      // Writing to an existing file again would keep its old birth time, so it has to be removed
      // before the next try.
      std::filesystem::remove(path);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    previous = birth_time(path);
  }
}

// Name order differs from creation order, so only birth time can pick the oldest.
const std::vector<std::string> kEightOlder = {
    "vandorelle.2026-12-09.log", "vandorelle.2026-12-02.log", "vandorelle.2026-12-08.log",
    "vandorelle.2026-12-03.log", "vandorelle.2026-12-07.log", "vandorelle.2026-12-04.log",
    "vandorelle.2026-12-06.log", "vandorelle.2026-12-05.log"};

TEST(DayFile, StartPrunesToSixOlderFilesByBirthTime) {
  TempDir dir;
  // Never pruned: they do not match "vandorelle*log", however old.
  create_in_order(dir.path(), {"vandorelle-logs-2026-12-14.zip", "crash-20261201-000000.txt",
                                  "vandorelle.2026-12-01.log.gz"});
  // The first two made, 12-09 and 12-02, are the oldest by birth and must go. Going by name would
  // instead delete 12-02 and 12-03.
  create_in_order(dir.path(), kEightOlder);
  std::filesystem::create_directory(dir.path() / "vandorelle.dir.log");  // not a regular file

  auto writer = DayFileWriter::create(dir.path(), [] { return kDec14Noon; });
  ASSERT_TRUE(writer.has_value()) << writer.error();
  writer->write("first\n");

  const std::set<std::string> want = {
      "vandorelle-logs-2026-12-14.zip", "crash-20261201-000000.txt", "vandorelle.2026-12-01.log.gz",
      "vandorelle.dir.log",            "vandorelle.2026-12-08.log", "vandorelle.2026-12-03.log",
      "vandorelle.2026-12-07.log",     "vandorelle.2026-12-04.log", "vandorelle.2026-12-06.log",
      "vandorelle.2026-12-05.log",     "vandorelle.2026-12-14.log"};
  EXPECT_EQ(file_names(dir.path()), want);
  // The writer is still open here, so the line must reach the file without waiting for a close.
  EXPECT_EQ(read_file(dir.path() / "vandorelle.2026-12-14.log"), "first\n");
}

TEST(DayFile, FewerThanSevenFilesAreKept) {
  TempDir dir;
  // Six older files are one short of the limit, so none is deleted and the new day file makes
  // seven.
  create_in_order(dir.path(), {kEightOlder.begin(), kEightOlder.begin() + 6});
  auto writer = DayFileWriter::create(dir.path(), [] { return kDec14Noon; });
  ASSERT_TRUE(writer.has_value());
  EXPECT_EQ(file_names(dir.path()).size(), 7u);
}

TEST(DayFile, NewDayBeginsNewFileAndPrunesAgain) {
  TempDir dir;
  create_in_order(dir.path(), {kEightOlder.begin(), kEightOlder.begin() + 6});
  std::int64_t now = kDec14Noon;
  // The clock reads now by reference, so assigning to now moves the writer's time between writes.
  auto writer = DayFileWriter::create(dir.path(), [&now] { return now; });
  ASSERT_TRUE(writer.has_value());
  const int fd = writer->fd();

  writer->write("day one\n");
  now = kDec14Noon + kMicrosPerDay / 2 - 1;  // 23:59:59.999999
  writer->write("still day one\n");
  // One microsecond more is exactly midnight, which already belongs to the next day.
  now += 1;
  writer->write("day two\n");

  EXPECT_EQ(read_file(dir.path() / "vandorelle.2026-12-14.log"), "day one\nstill day one\n");
  EXPECT_EQ(read_file(dir.path() / "vandorelle.2026-12-15.log"), "day two\n");
  // On the change of day there are seven files again, so one is deleted: the first made, although
  // its name carries the latest date of the six.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / kEightOlder[0]));
  EXPECT_EQ(file_names(dir.path()).size(), 7u);
  EXPECT_EQ(writer->fd(), fd);  // the crash path keeps writing to the same number
}

TEST(DayFile, UnusableDirectoryIsAnError) {
  TempDir dir;
  // A regular file stands where the directory should be, which makes opening anything beneath it
  // fail whatever the user's permissions.
  std::ofstream(dir.path() / "file");
  auto writer = DayFileWriter::create(dir.path() / "file", [] { return kDec14Noon; });
  ASSERT_FALSE(writer.has_value());
  EXPECT_NE(writer.error().find("Not a directory"), std::string::npos) << writer.error();
}

}  // namespace
}  // namespace vandorelle::logging
