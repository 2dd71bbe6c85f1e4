#pragma once
// What the stores of the process that open one cache file share: the write
// mutex, a count of the writes begun, the index's entry lengths, and the
// file's version.
//
// Writers hold the mutex for their whole transaction, and begin it
// immediate: under WAL a deferred transaction that reads and then writes
// fails at once with SQLITE_BUSY when another connection committed in
// between, and no busy time-out helps there. The mutex orders the writers of
// this process; the immediate begin makes a writer of another process wait.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "providers/imap/store/doc_sizes.hpp"
#include "providers/imap/store/sqlite.hpp"

namespace vandorelle::providers::imap::store {

class SharedFile {
 public:
  explicit SharedFile(std::filesystem::path path) : path_(std::move(path)) {}

  std::mutex write;
  // Raised under the mutex before a write begins, so whoever reads the file
  // and finds a write's effects also finds the count raised.
  std::atomic<std::uint64_t> writes{0};
  DocSizeCache doc_sizes;

  // Takes the mutex and counts the write about to begin.
  std::unique_lock<std::mutex> lock_for_write() {
    std::unique_lock lock(write);
    writes.fetch_add(1);
    return lock;
  }

  // A number that differs from every earlier one once anything was committed
  // to the file since, by this process or another, or the file was replaced.
  // Rows read after taking it hold at least what it vouches for. None when
  // the file cannot be watched.
  std::optional<std::uint64_t> version();

 private:
  // Whether `watcher_` still has the file at `path_` open.
  bool watching_current_file() const;

  const std::filesystem::path path_;
  std::mutex watch_;
  // A connection of its own that only ever asks whether others committed.
  std::optional<sqlite::Connection> watcher_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::int64_t data_version_ = 0;
  std::uint64_t changes_seen_ = 0;
};

// The shared part of the database at `path` (paths naming the same file
// share one). Kept for the life of the process, so what is cached outlives
// the stores, each of which lives for one operation.
std::shared_ptr<SharedFile> shared_file_for(const std::filesystem::path& path);

}  // namespace vandorelle::providers::imap::store
