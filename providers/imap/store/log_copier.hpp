#pragma once
// Copies the write-ahead log into the cache file on a thread of its own,
// through a connection of its own, while one connection commits in a burst
// (a sync's chunks). Left to the committing connection, every thousandth
// page makes one of its commits wait for the copy and the disk flushes that
// come with it. The copy is SQLite's own passive checkpoint: it never blocks
// the writer, and a crash during it leaves the file as consistent as ever.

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

  // Called after each commit of the writer.
  void committed();

 private:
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
