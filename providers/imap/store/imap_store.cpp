#include "providers/imap/store/imap_store.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "logging/log.hpp"
#include "providers/imap/store/location.hpp"
#include "providers/imap/store/rank.hpp"
#include "providers/imap/store/schema.hpp"
#include "providers/imap/store/shared_file.hpp"

namespace vandorelle::providers::imap::store {
namespace {

// Failures that say nothing about the file itself: another connection holds
// a lock, the disk is full, the process ran out of descriptors or memory, the
// folder is not writable. Rebuilding would destroy a good cache for nothing.
bool is_transient(const sqlite::DbError& error) {
  switch (error.primary()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_INTERRUPT:
    case SQLITE_AUTH:
    case SQLITE_MISUSE:
      return true;
    default:
      return false;
  }
}

// The mode SQLite reports back is of no interest: a file that cannot switch
// still works in its own mode. In WAL, NORMAL syncs at checkpoints only: the
// file stays consistent after a crash, and the last commits lost to a power
// failure are rows the next sync fetches again.
sqlite::DbStatus enable_wal(sqlite::Connection& db) {
  auto stmt = db.prepare("PRAGMA journal_mode=WAL");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row || stmt->column_text(0) != "wal") return {};
  return db.execute_batch("PRAGMA synchronous=NORMAL");
}

// Switches the file to WAL and brings it to the current schema.
sqlite::DbStatus prepare_file(sqlite::Connection& db, SharedFile& shared) {
  if (auto ok = enable_wal(db); !ok) return ok;
  auto current = is_current(db);
  if (!current) return std::unexpected(current.error());
  if (*current) return {};
  shared.writes.fetch_add(1);
  return migrate(db);
}

// The file's mutex orders the openers of this process. Another process
// opening the same new file shows only as SQLITE_BUSY, which SQLite returns
// for the WAL switch at once, without the busy handler; so the setup is tried
// again for as long as the busy time-out would have waited.
sqlite::DbStatus prepare_file_patiently(sqlite::Connection& db, SharedFile& shared) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  while (true) {
    auto ok = prepare_file(db, shared);
    if (ok || ok.error().primary() != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) return ok;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void remove_database_files(const std::filesystem::path& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(std::filesystem::path(path.native() + suffix), ec);
  }
}

}  // namespace

ProviderError db_err(std::string_view text) { return ProviderError::other("imap store: " + std::string(text)); }

ProviderError db_err(const sqlite::DbError& error) { return db_err(error.message); }

sqlite::DbResult<ImapStore> ImapStore::open(const std::filesystem::path& path) { return open_with(path, false); }

sqlite::DbResult<ImapStore> ImapStore::open_with(const std::filesystem::path& path, bool lock_held) {
  // An absolute name can never be mistaken for a "file:" URI.
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  auto db = sqlite::Connection::open(ec ? path : absolute);
  if (!db) return std::unexpected(db.error());
  // The time-out comes before the first statement: a reader waits while
  // another process switches the file or writes its schema.
  if (auto ok = db->set_busy_timeout(kBusyTimeoutMs); !ok) return std::unexpected(ok.error());

  // Switching a new file to WAL reads the header and then upgrades to a write
  // lock; when another connection won that upgrade the switch fails at once
  // with SQLITE_BUSY, since SQLite skips the busy handler for a connection
  // that already holds a read lock. So the whole setup is a write of this
  // file and runs under its mutex, like every other write of the process.
  auto shared = shared_file_for(path);
  std::unique_lock lock(shared->write, std::defer_lock);
  if (!lock_held) lock.lock();
  if (auto ok = prepare_file_patiently(*db, *shared); !ok) return std::unexpected(ok.error());
  if (auto ok = register_ranking(*db); !ok) return std::unexpected(ok.error());
  return ImapStore(std::move(*db), std::move(shared));
}

std::optional<ImapStore> ImapStore::open_resolved(const std::filesystem::path& path) {
  create_private_dirs(path.parent_path());
  auto store = open(path);
  if (store) return std::move(*store);
  if (is_transient(store.error())) {
    logging::warn(kLogTarget, fmt::format("imap store at {} could not be opened: {}", path.string(),
                                          store.error().message));
    return std::nullopt;
  }
  return rebuild(path, store.error());
}

std::optional<ImapStore> ImapStore::rebuild(const std::filesystem::path& path, const sqlite::DbError& cause) {
  logging::warn(kLogTarget,
                fmt::format("imap store at {} unusable, rebuilding: {}", path.string(), cause.message));
  auto shared = shared_file_for(path);
  auto lock = shared->lock_for_write();
  // Another opener may have rebuilt the file while this one waited, or the
  // file may now be busy rather than damaged; either way it stays.
  auto again = open_with(path, true);
  if (again) return std::move(*again);
  if (is_transient(again.error())) return std::nullopt;
  remove_database_files(path);
  auto store = open_with(path, true);
  if (!store) return std::nullopt;
  return std::move(*store);
}

std::optional<ImapStore> ImapStore::for_account(const Uuid& account_id) {
  std::optional<std::filesystem::path> data_dir;
  if (const char* dir = std::getenv("VANDORELLE_DATA_DIR"); dir != nullptr) data_dir = dir;
  auto path = db_path(account_id, data_dir);
  if (!path) return std::nullopt;
  return open_resolved(*path);
}

Status ImapStore::write_transaction(const std::function<Status()>& body) {
  auto lock = shared_->lock_for_write();
  // Immediate: the write lock is taken first, where SQLite's busy wait
  // applies. A transaction that read before it wrote could not wait for a
  // writer of another process and failed at once with "database is locked".
  auto tx = sqlite::Transaction::begin(db_, sqlite::Transaction::Mode::Immediate);
  if (!tx) return std::unexpected(db_err(tx.error()));
  if (auto ok = body(); !ok) return ok;
  if (auto ok = tx->commit(); !ok) return std::unexpected(db_err(ok.error()));
  return {};
}

Result<std::int64_t> ImapStore::kept_integer(std::string_view sql, std::initializer_list<sqlite::Value> params) {
  auto stmt = kept_.get(db_, sql);
  if (!stmt) return std::unexpected(db_err(stmt.error()));
  auto bound = (*stmt)->bind_all(params);
  auto values = bound ? sqlite::integer_column(**stmt) : std::unexpected(bound.error());
  (*stmt)->reset();
  if (!values) return std::unexpected(db_err(values.error()));
  if (values->empty()) return std::unexpected(db_err("no row"));
  return values->front();
}

Status ImapStore::kept_run(std::string_view sql, std::initializer_list<sqlite::Value> params) {
  auto stmt = kept_.get(db_, sql);
  if (!stmt) return std::unexpected(db_err(stmt.error()));
  auto ran = (*stmt)->bind_all(params);
  if (ran) ran = (*stmt)->run();
  (*stmt)->reset();
  if (!ran) return std::unexpected(db_err(ran.error()));
  return {};
}

Status ImapStore::write_statement(std::string_view sql, std::initializer_list<sqlite::Value> params) {
  auto lock = shared_->lock_for_write();
  if (auto ok = db_.execute(sql, params); !ok) return std::unexpected(db_err(ok.error()));
  return {};
}

}  // namespace vandorelle::providers::imap::store
