#pragma once
// What the stores of the process that open one cache file share: the write
// mutex, a count of the writes begun, and the index's entry lengths.
//
// Writers hold the mutex for their whole transaction: under WAL a deferred
// transaction that reads and then writes fails at once with SQLITE_BUSY when
// another connection committed in between, and no busy time-out helps there.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "providers/imap/store/doc_sizes.hpp"

namespace vandorelle::providers::imap::store {

struct SharedFile {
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
};

// The shared part of the database at `path` (paths naming the same file
// share one). Kept for the life of the process, so what is cached outlives
// the stores, each of which lives for one operation.
std::shared_ptr<SharedFile> shared_file_for(const std::filesystem::path& path);

}  // namespace vandorelle::providers::imap::store
