// Placing, opening, migrating and rebuilding the cache file.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "providers/imap/store/location.hpp"
#include "providers/imap/store/schema.hpp"
#include "providers/imap/store/shared_file.hpp"
#include "store_fixture.hpp"

namespace vandorelle::providers::imap::store::testing {
namespace {

using core::model::StoredRow;

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class OpenTest : public StoreTest {
 protected:
  std::int64_t version() const {
    auto db = raw();
    return user_version(db).value();
  }
  void seed_one_row() const {
    auto store = open_store();
    std::vector<UidMessage> rows = {{1, message("<a@x>", "hello")}};
    ASSERT_TRUE(store.upsert_rows("INBOX", rows, false));
    ASSERT_TRUE(store.set_folder_state("INBOX", {7, 2, 0}, false));
  }
};

TEST_F(OpenTest, NewFileGetsSchemaInPrivateFolders) {
  auto store = open_store();
  EXPECT_EQ(version(), kSchemaVersion);
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages_fts_config WHERE k = 'automerge' AND v = 16"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM folders"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM attachments"), 0);
  for (auto dir : {dir_.path() / "cache", dir_.path() / "cache" / "imap"}) {
    struct stat st{};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << dir;
  }
}

TEST_F(OpenTest, OtherSchemaVersionsDiscardTheCache) {
  for (int stale : {8, 11}) {
    seed_one_row();
    raw().execute_batch("PRAGMA user_version = " + std::to_string(stale)).value();
    auto store = open_store();
    EXPECT_EQ(version(), kSchemaVersion) << stale;
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 0) << stale;
    EXPECT_FALSE(store.folder_state("INBOX").value()) << stale;
  }
}

// A cache of the version that kept attachment bytes by message id alone is
// upgraded in place. The bytes of an id whose fetched rows differ belonged
// to one of those messages only: they go, and the rows await their bodies.
TEST_F(OpenTest, TheVersionBeforeKeepsItsCache) {
  {
    auto store = open_store();
    std::vector<UidMessage> rows = {{1, message("<m@x>", "copy")}, {2, message("hash:1", "twin")},
                                    {3, message("hash:1", "twin")}, {4, message("hash:2", "single")}};
    ASSERT_TRUE(store.upsert_rows("INBOX", rows, false));
    ASSERT_TRUE(store.upsert_rows("Archive", std::vector<UidMessage>{{9, message("<m@x>", "copy")}}, false));
    ASSERT_TRUE(store.mark_body_fetched("<m@x>", message("<m@x>", "copy", "same")));
    ASSERT_TRUE(store.mark_body_fetched("INBOX", 2, "hash:1", message("hash:1", "twin", "one")));
    ASSERT_TRUE(store.mark_body_fetched("INBOX", 3, "hash:1", message("hash:1", "twin", "other")));
    ASSERT_TRUE(store.mark_body_fetched("INBOX", 4, "hash:2", message("hash:2", "single", "alone")));
  }
  raw().execute_batch(
           "DROP TABLE attachments;"
           "CREATE TABLE attachments (message_id TEXT NOT NULL, idx INTEGER NOT NULL, data BLOB NOT NULL,"
           " PRIMARY KEY (message_id, idx));"
           "INSERT INTO attachments VALUES ('<m@x>', 0, x'07'), ('hash:1', 0, x'03'), ('hash:2', 0, x'05');"
           "PRAGMA user_version = 9;")
      .value();

  auto store = open_store();
  EXPECT_EQ(version(), kSchemaVersion);
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 5);
  EXPECT_EQ(store.attachment_bytes("<m@x>", 0, StoredRow{"Archive", 9}).value(), Bytes{7});
  EXPECT_EQ(store.attachment_bytes("hash:2", 0, StoredRow{"INBOX", 4}).value(), Bytes{5});
  EXPECT_FALSE(store.attachment_bytes("hash:1", 0, StoredRow{"INBOX", 2}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE body_fetched = 0"), 2);
  EXPECT_FALSE(store.needs_body("<m@x>").value());
  EXPECT_EQ(store.search_messages(account_, "same").value().size(), 2u);
}

TEST_F(OpenTest, MatchingVersionKeepsRows) {
  seed_one_row();
  auto store = open_store();
  EXPECT_EQ(store.all_messages(account_).value().size(), 1u);
}

// A file of the current version written before the index had its merge
// setting gets it once, rows kept; from then on opening writes nothing, so
// another connection sees no change.
TEST_F(OpenTest, MergeSettingIsWrittenOnceAndRowsKept) {
  seed_one_row();
  raw().execute("DELETE FROM messages_fts_config WHERE k = 'automerge'").value();
  auto watcher = raw();
  auto data_version = [&] { return sqlite::integer_column(watcher, "PRAGMA data_version", {}).value().at(0); };
  const auto before = data_version();
  {
    auto store = open_store();
    EXPECT_EQ(store.all_messages(account_).value().size(), 1u);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages_fts_config WHERE k = 'automerge' AND v = 16"), 1);
  const auto set = data_version();
  EXPECT_NE(set, before);
  for (int again = 0; again < 2; ++again) open_store();
  EXPECT_EQ(data_version(), set);
}

TEST_F(OpenTest, GarbageFileIsRebuiltWithItsLogFiles) {
  std::filesystem::create_directories(db_file().parent_path());
  write_file(db_file(), std::string(8192, 'x'));
  write_file(db_file().string() + "-wal", "stale-log");
  write_file(db_file().string() + "-shm", "stale-shm");
  auto store = ImapStore::open_resolved(db_file());
  ASSERT_TRUE(store);
  EXPECT_EQ(version(), kSchemaVersion);
  for (const char* suffix : {"-wal", "-shm"}) {
    EXPECT_EQ(read_file(db_file().string() + suffix).find("stale"), std::string::npos) << suffix;
  }
  std::vector<UidMessage> rows = {{1, message("<a@x>", "works")}};
  EXPECT_TRUE(store->upsert_rows("INBOX", rows, false));
}

TEST_F(OpenTest, FileLockedByAnotherConnectionIsNeitherDeletedNorRebuilt) {
  seed_one_row();
  auto holder = raw();
  // A rollback-journal file held exclusively: nobody else may even read it.
  holder.execute_batch("PRAGMA journal_mode=DELETE").value();
  holder.execute_batch("BEGIN EXCLUSIVE").value();
  EXPECT_FALSE(ImapStore::open_resolved(db_file()));
  holder.execute_batch("COMMIT").value();

  auto store = open_store();
  EXPECT_EQ(store.all_messages(account_).value().size(), 1u);
  EXPECT_TRUE(store.folder_state("INBOX").value());
}

TEST_F(OpenTest, UnusableFolderGivesNone) {
  write_file(dir_.path() / "cache", "a file where the folder should be");
  EXPECT_FALSE(ImapStore::open_resolved(db_file()));
  EXPECT_EQ(read_file(dir_.path() / "cache"), "a file where the folder should be");
}

TEST_F(OpenTest, TwoOpenersOfANewFileBothWork) {
  auto open_and_write = [this](std::uint32_t uid) {
    auto store = ImapStore::open_resolved(db_file());
    ASSERT_TRUE(store);
    std::vector<UidMessage> rows = {{uid, message("<m" + std::to_string(uid) + ">", "parallel")}};
    EXPECT_TRUE(store->upsert_rows("INBOX", rows, false));
  };
  std::thread a(open_and_write, 1), b(open_and_write, 2);
  a.join();
  b.join();
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 2);
}

// The race above made deterministic: a writer holds the new file's write lock
// while another thread opens it. SQLite fails the opener's switch to WAL at
// once instead of waiting; the opener must wait its turn. A writer of this
// process holds the file's mutex as well; one of another process does not.
TEST_F(OpenTest, OpenerOfANewFileWaitsForAWriter) {
  for (const bool same_process : {true, false}) {
    std::filesystem::remove_all(db_file().parent_path());
    std::filesystem::create_directories(db_file().parent_path());
    auto shared = shared_file_for(db_file());
    std::unique_lock lock(shared->write, std::defer_lock);
    if (same_process) lock.lock();
    auto holder = raw();
    // The opener's retries read the file for a moment each; the commit waits
    // for such a read to end instead of failing with SQLITE_BUSY.
    holder.set_busy_timeout(5000).value();
    holder.execute_batch("BEGIN IMMEDIATE").value();
    std::optional<ImapStore> store;
    std::thread opener([&] { store = ImapStore::open_resolved(db_file()); });
    // Gives the opener time to reach the file; it passes either way once fixed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    holder.execute_batch("COMMIT").value();
    if (same_process) lock.unlock();
    opener.join();
    ASSERT_TRUE(store) << same_process;
    EXPECT_EQ(version(), kSchemaVersion) << same_process;
  }
}

// Two processes opening a new file at the same moment, many times over.
TEST_F(OpenTest, TwoProcessesOpeningANewFileAtOnceBothWork) {
  std::filesystem::create_directories(db_file().parent_path());
  int failures = 0;
  for (int round = 0; round < 200; ++round) {
    const auto path = db_file().parent_path() / ("round-" + std::to_string(round) + ".sqlite");
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      child = ::fork();
      if (child == 0) {
        char byte = 0;
        ::close(go[1]);
        (void)::read(go[0], &byte, 1);  // both start when the pipe closes
        ::_exit(ImapStore::open_resolved(path) ? 0 : 1);
      }
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t child : children) {
      int status = 0;
      ::waitpid(child, &status, 0);
      failures += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST_F(OpenTest, ReaderAndWriterOnOneFile) {
  auto reader = open_store();
  auto writer = open_store();
  std::vector<UidMessage> rows = {{1, message("<a@x>", "first")}};
  ASSERT_TRUE(writer.upsert_rows("INBOX", rows, false));
  auto other = raw();
  auto tx = sqlite::Transaction::begin(other).value();
  (void)sqlite::integer_column(other, "SELECT COUNT(*) FROM messages", {}).value();
  rows = {{2, message("<b@x>", "second")}};
  EXPECT_TRUE(writer.upsert_rows("INBOX", rows, false));
  EXPECT_EQ(reader.all_messages(account_).value().size(), 2u);
}

TEST(DbPath, DataDirectoryAndUserCacheDirectory) {
  auto id = Uuid::parse("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b").value();
  EXPECT_EQ(db_path(id, std::filesystem::path("/data")),
            std::filesystem::path("/data/cache/imap/6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b.sqlite"));
  EXPECT_EQ(db_path(id, std::filesystem::path("")),
            std::filesystem::path("cache/imap/6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b.sqlite"));

  ::setenv("XDG_CACHE_HOME", "/xdg-cache", 1);
  EXPECT_EQ(db_path(id, std::nullopt),
            std::filesystem::path("/xdg-cache/vandorelle/imap/6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b.sqlite"));
  ::setenv("XDG_CACHE_HOME", "relative", 1);
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(db_path(id, std::nullopt),
            std::filesystem::path("/home/someone/.cache/vandorelle/imap/6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b.sqlite"));
}

TEST(ForAccount, EmptyDataDirectoryMeansTheWorkingDirectory) {
  TempDir dir;
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  ::setenv("VANDORELLE_DATA_DIR", "", 1);
  auto id = Uuid::new_v4();
  EXPECT_TRUE(ImapStore::for_account(id));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "cache" / "imap" / (id.to_string() + ".sqlite")));
  ::unsetenv("VANDORELLE_DATA_DIR");
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace vandorelle::providers::imap::store::testing
