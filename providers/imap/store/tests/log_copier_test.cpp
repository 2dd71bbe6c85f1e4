// The background copier of the write-ahead log, on a real file: it copies
// once the log reaches the writer's threshold, and hands checkpointing back
// to the writer when it goes.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "providers/imap/store/log_copier.hpp"
#include "store_fixture.hpp"

namespace vandorelle::providers::imap::store::testing {
namespace {

constexpr std::int64_t kThreshold = 20;

class LogCopierTest : public StoreTest {
 protected:
  // A WAL file holding one empty table, wholly copied into the main file,
  // and a writer that leaves copying to others.
  sqlite::Connection writer() {
    std::filesystem::create_directories(db_file().parent_path());
    auto db = raw();
    EXPECT_TRUE(db.execute_batch("PRAGMA journal_mode=WAL; CREATE TABLE t (x TEXT);"
                                 "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA wal_autocheckpoint=0;"));
    return db;
  }
  // One commit of about a page.
  static void commit_page(sqlite::Connection& db) {
    static const std::string kPage(3000, 'x');
    ASSERT_TRUE(db.execute("INSERT INTO t (x) VALUES (?1)", {std::string_view(kPage)}));
  }
  std::uintmax_t file_size() const { return std::filesystem::file_size(db_file()); }
};

TEST_F(LogCopierTest, CopiesOnceTheLogReachesTheThresholdAndGivesCheckpointsBack) {
  auto db = writer();
  const auto before = file_size();
  {
    LogCopier copier(db, kThreshold, raw());
    for (int i = 0; i < kThreshold + 5; ++i) commit_page(db);
    // The copy runs on the copier's thread: wait for it, not for a time.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (file_size() == before && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(file_size(), before) << "the log was never copied into the file";
  }
  EXPECT_EQ(sqlite::integer_column(db, "PRAGMA wal_autocheckpoint", {}).value().at(0), kThreshold);
  for (int i = 0; i < 3; ++i) commit_page(db);  // no hook of the copier left behind
  EXPECT_EQ(count("SELECT count(*) FROM t"), kThreshold + 8);
}

}  // namespace
}  // namespace vandorelle::providers::imap::store::testing
