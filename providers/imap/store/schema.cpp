#include "providers/imap/store/schema.hpp"

#include <string>

#include "providers/imap/store/imap_store.hpp"

namespace vandorelle::providers::imap::store {

const std::string_view kSchemaScript = R"SQL(
DROP TABLE IF EXISTS messages;
DROP TABLE IF EXISTS folders;
CREATE TABLE folders (
    folder TEXT PRIMARY KEY,
    uidvalidity INTEGER NOT NULL,
    uidnext INTEGER NOT NULL,
    highestmodseq INTEGER NOT NULL,
    is_trash INTEGER NOT NULL
);
CREATE TABLE messages (
    folder TEXT NOT NULL,
    uid INTEGER NOT NULL,
    display_folder TEXT NOT NULL,
    id TEXT NOT NULL,
    from_json TEXT NOT NULL,
    to_json TEXT NOT NULL,
    cc_json TEXT NOT NULL,
    date_rfc3339 TEXT NOT NULL,
    subject TEXT NOT NULL,
    body_text TEXT NOT NULL,
    body_html TEXT,
    attachments_json TEXT NOT NULL,
    is_trashed INTEGER NOT NULL,
    -- 0 = header-only row awaiting lazy body fetch; 1 = full
    -- body present.
    body_fetched INTEGER NOT NULL,
    -- Mirror of the IMAP \Seen flag: 0 = unread, 1 = read.
    seen INTEGER NOT NULL DEFAULT 1,
    PRIMARY KEY (folder, uid)
);
-- Content-id lookups run per-message during Gmail dedup sync;
-- without this index they full-scan (O(n²) overall).
CREATE INDEX idx_messages_id ON messages(id);
DROP TABLE IF EXISTS attachments;
CREATE TABLE attachments (
    message_id TEXT NOT NULL,
    idx INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY (message_id, idx)
);
DROP TABLE IF EXISTS messages_fts;
CREATE VIRTUAL TABLE messages_fts USING fts5(
    subject, body, from_text, to_text,
    content='', tokenize='unicode61 remove_diacritics 2'
);
)SQL";

sqlite::DbResult<std::int64_t> user_version(sqlite::Connection& db) {
  auto stmt = db.prepare("PRAGMA user_version");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  return *row ? stmt->column_int64(0) : 0;
}

sqlite::DbStatus migrate(sqlite::Connection& db) {
  // Immediate: the version is read again under the write lock, so a second
  // opener that lost the race sees the finished schema and leaves it alone.
  auto tx = sqlite::Transaction::begin(db, sqlite::Transaction::Mode::Immediate);
  if (!tx) return std::unexpected(tx.error());
  auto version = user_version(db);
  if (!version) return std::unexpected(version.error());
  if (*version != kSchemaVersion) {
    if (auto ok = db.execute_batch(std::string(kSchemaScript)); !ok) return ok;
    if (auto ok = db.execute_batch("PRAGMA user_version = " + std::to_string(kSchemaVersion)); !ok) return ok;
  }
  return tx->commit();
}

}  // namespace vandorelle::providers::imap::store
