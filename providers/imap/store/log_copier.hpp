#pragma once
// Copies the write-ahead log into the cache file on a thread of its own,
// through a connection of its own, while one connection commits in a burst
// (a sync's chunks). Left to the committing connection, every thousandth
// page makes one of its commits wait for the copy and the disk flushes that
// come with it. The copy is SQLite's own passive checkpoint: it never blocks
// the writer, and a crash during it leaves the file as consistent as ever.
//
// A copy starts after a commit that leaves the log at the writer's own
// threshold or longer, as SQLite's would: copying after every commit wrote
// the pages a burst keeps changing (index leaves, the full-text index's
// structure) and flushed both files again for each commit, a sixth of a
// first sync's processor time.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "providers/imap/store/sqlite.hpp"

namespace vandorelle::providers::imap::store {

class LogCopier {
 public:
  // `writer` copies nothing itself until the copier goes, when its own
  // threshold of `writer_threshold` pages is restored.
  LogCopier(sqlite::Connection& writer, std::int64_t writer_threshold, sqlite::Connection copier);
  ~LogCopier();
  LogCopier(const LogCopier&) = delete;
  LogCopier& operator=(const LogCopier&) = delete;


 private:
  void committed();
  static int on_commit(void* self, sqlite3* db, const char* schema, int pages);
  void run();

  sqlite::Connection& writer_;
  const std::int64_t writer_threshold_;
  sqlite::Connection copier_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool stopping_ = false;
  std::jthread thread_;  // last: joined before the rest goes
};

}  // namespace vandorelle::providers::imap::store
