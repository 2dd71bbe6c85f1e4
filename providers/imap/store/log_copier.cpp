#include "providers/imap/store/log_copier.hpp"

#include <fmt/format.h>

#include "providers/imap/store/imap_store.hpp"

namespace vandorelle::providers::imap::store {

LogCopier::LogCopier(sqlite::Connection& writer, std::int64_t writer_threshold, sqlite::Connection copier)
    : writer_(writer), writer_threshold_(writer_threshold), copier_(std::move(copier)) {
  thread_ = std::jthread([this] { run(); });
  writer_.on_log_commit(&LogCopier::on_commit, this);
}

int LogCopier::on_commit(void* self, sqlite3*, const char*, int pages) {
  auto* copier = static_cast<LogCopier*>(self);
  if (pages >= copier->writer_threshold_) copier->committed();
  return SQLITE_OK;
}

LogCopier::~LogCopier() {
  writer_.on_log_commit(nullptr, nullptr);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  // What the last copy left is copied by the writer's next threshold or by
  // the last connection to close.
  (void)writer_.execute_batch(fmt::format("PRAGMA wal_autocheckpoint={}", writer_threshold_));
}

void LogCopier::committed() {
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  wake_.notify_one();
}

// Copying after each commit, while the writer waits for its next chunk, lets
// a copy often catch up with the whole log, so that the writer starts the
// log over instead of growing it: copies every few commits left it growing
// to the size of the whole sync, which made closing the store slow.
void LogCopier::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || pending_; });
    if (stopping_) return;
    pending_ = false;
    lock.unlock();
    // A copy that fails (another one under way, a busy file) is left to the
    // next one.
    (void)copier_.execute_batch("PRAGMA wal_checkpoint(PASSIVE)");
    lock.lock();
  }
}

std::unique_ptr<LogCopier> ImapStore::copy_log_in_background() {
  auto mode = sqlite::text_column(db_, "PRAGMA journal_mode", {});
  if (!mode || mode->empty() || mode->front() != "wal") return nullptr;
  auto file = sqlite::text_column(db_, "SELECT file FROM pragma_database_list WHERE name = 'main'", {});
  if (!file || file->empty() || file->front().empty()) return nullptr;
  auto threshold = sqlite::integer_column(db_, "PRAGMA wal_autocheckpoint", {});
  if (!threshold || threshold->empty()) return nullptr;
  auto copier = sqlite::Connection::open(file->front());
  if (!copier || !db_.execute_batch("PRAGMA wal_autocheckpoint=0")) return nullptr;
  return std::make_unique<LogCopier>(db_, threshold->front(), std::move(*copier));
}

}  // namespace vandorelle::providers::imap::store
