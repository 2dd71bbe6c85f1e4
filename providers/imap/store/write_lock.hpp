#pragma once
// One mutex per cache file, shared by every store of the process that opens
// that file. Writers hold it for their whole transaction: under WAL a deferred
// transaction that reads and then writes fails at once with SQLITE_BUSY when
// another connection committed in between, and no busy time-out helps there.

#include <filesystem>
#include <memory>
#include <mutex>

namespace vandorelle::providers::imap::store {

// The mutex of the database at `path` (paths naming the same file share one).
std::shared_ptr<std::mutex> write_mutex_for(const std::filesystem::path& path);

}  // namespace vandorelle::providers::imap::store
