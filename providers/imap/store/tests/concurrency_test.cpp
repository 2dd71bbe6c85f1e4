// Several stores on one file, written from several threads or processes at
// once.

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "store_fixture.hpp"

namespace vandorelle::providers::imap::store::testing {
namespace {

class ConcurrencyTest : public StoreTest {
 protected:
  // One thread's work: batches that read index entries before writing, the
  // pattern that fails at once with SQLITE_BUSY when writers overlap.
  void writer(const std::string& folder, std::atomic<int>& failures) {
    auto store = ImapStore::open_resolved(db_file());
    if (!store) {
      ++failures;
      return;
    }
    for (std::uint32_t round = 0; round < 40; ++round) {
      std::vector<UidMessage> rows;
      for (std::uint32_t k = 0; k < 5; ++k) {
        rows.emplace_back(round * 5 + k, message(folder + std::to_string(round * 5 + k), "concurrent words"));
      }
      std::string id = folder + std::to_string(round * 5);
      std::vector<std::pair<std::uint32_t, bool>> flags = {{round * 5, false}};
      bool ok = store->upsert_rows(folder, rows, false) && store->upsert_rows(folder, rows, false) &&
                store->apply_flags(folder, flags) && store->mark_body_fetched(id, message(id, "x", "fetched")) &&
                store->set_seen(id, true) && store->set_folder_state(folder, {1, round, 0}, false);
      if (!ok) ++failures;
    }
  }
};

TEST_F(ConcurrencyTest, TwoWritersAndAReaderNeverFail) {
  open_store();  // create the file first; opening races are covered elsewhere
  std::atomic<int> failures = 0;
  std::atomic<bool> done = false;
  std::thread reader([&] {
    auto store = open_store();
    while (!done) {
      if (!store.all_messages(account_) || !store.search_messages(account_, "concurrent")) ++failures;
    }
  });
  std::thread a([&] { writer("A", failures); });
  std::thread b([&] { writer("B", failures); });
  a.join();
  b.join();
  done = true;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 400);
  auto store = open_store();
  EXPECT_EQ(store.search_messages(account_, "concurrent").value().size(), 400u);
}

// Another process writing the file (a second tool, a backup) shares no
// mutex with this one: only SQLite's locking and its busy wait order the
// two. A transaction that read before it wrote could not wait for the write
// lock and failed at once with "database is locked".
TEST_F(ConcurrencyTest, TwoProcessesWritingInRoundsNeverFail) {
  open_store();
  std::vector<UidMessage> rows = {{1, message("<a@x>", "shared")}, {2, message("<b@x>", "shared")}};
  ASSERT_TRUE(open_store().upsert_rows("INBOX", rows, false));
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    children[child] = ::fork();
    if (children[child] != 0) continue;
    char byte = 0;
    ::close(go[1]);
    (void)::read(go[0], &byte, 1);  // both start when the pipe closes
    auto store = ImapStore::open_resolved(db_file());
    int failed = store ? 0 : 1;
    const std::string id = child == 0 ? "<a@x>" : "<b@x>";
    for (int round = 0; store && round < 300; ++round) {
      // Each reads the rows' index entries before it writes.
      failed += store->mark_body_fetched(id, message(id, "shared", "round " + std::to_string(round))) ? 0 : 1;
    }
    ::_exit(failed == 0 ? 0 : 1);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE body_text = 'round 299'"), 2);
}

}  // namespace
}  // namespace vandorelle::providers::imap::store::testing
