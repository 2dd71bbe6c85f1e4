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
    -- The row (folder, uid) the bytes were fetched from; '' and 0 for
    -- bytes every row of the id shares.
    folder TEXT NOT NULL,
    uid INTEGER NOT NULL,
    idx INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY (message_id, folder, uid, idx)
);
DROP TABLE IF EXISTS messages_fts;
CREATE VIRTUAL TABLE messages_fts USING fts5(
    subject, body, from_text, to_text,
    content='', tokenize='unicode61 remove_diacritics 2'
);
)SQL";

namespace {

// The last version whose attachment bytes were kept by message id alone.
constexpr std::int64_t kIdKeyedAttachmentsVersion = 9;

// From that version: the bytes kept so far become the ones their id's rows
// share. An id whose fetched rows differ in body or attachment list names
// different messages (identical headers without a Message-ID), and its one
// set of bytes belonged to only one of them: those bytes go, and the rows
// are fetched again, each for itself.
constexpr std::string_view kRowKeyedAttachmentsScript = R"SQL(
ALTER TABLE attachments RENAME TO attachments_by_id;
CREATE TABLE attachments (
    message_id TEXT NOT NULL,
    folder TEXT NOT NULL,
    uid INTEGER NOT NULL,
    idx INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY (message_id, folder, uid, idx)
);
INSERT INTO attachments (message_id, folder, uid, idx, data)
    SELECT message_id, '', 0, idx, data FROM attachments_by_id;
DROP TABLE attachments_by_id;
CREATE TEMP TABLE differing_ids AS
    SELECT id FROM (SELECT DISTINCT id, body_text, body_html, attachments_json
                    FROM messages WHERE body_fetched = 1)
    GROUP BY id HAVING COUNT(*) > 1;
DELETE FROM attachments WHERE message_id IN (SELECT id FROM differing_ids);
UPDATE messages SET body_fetched = 0 WHERE id IN (SELECT id FROM differing_ids);
DROP TABLE differing_ids;
)SQL";

// The full-text index merges its segments 16 at a time rather than 4: a
// first sync commits a small segment every 200 rows, and merging at every
// fourth rewrote the same entries over and over. Only the merging changes,
// never what a query finds. The setting lives in the index's own config
// table, so it is written once per file.
constexpr std::string_view kMergeSettingSql = "INSERT INTO messages_fts(messages_fts, rank) VALUES('automerge', 16)";

sqlite::DbStatus set_merge_setting(sqlite::Connection& db) { return db.execute(kMergeSettingSql); }

// Whether the full-text index's merge setting was written to the file.
sqlite::DbResult<bool> has_merge_setting(sqlite::Connection& db) {
  auto rows = sqlite::integer_column(db, "SELECT count(*) FROM messages_fts_config WHERE k = 'automerge'", {});
  if (!rows) return std::unexpected(rows.error());
  return rows->at(0) > 0;
}

}  // namespace

sqlite::DbResult<bool> is_current(sqlite::Connection& db) {
  auto version = user_version(db);
  if (!version) return std::unexpected(version.error());
  if (*version != kSchemaVersion) return false;
  return has_merge_setting(db);
}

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
    // Only the attachments changed since the version before: a cache of it
    // is kept. Any other version is rebuilt empty.
    const std::string_view script =
        *version == kIdKeyedAttachmentsVersion ? kRowKeyedAttachmentsScript : kSchemaScript;
    if (auto ok = db.execute_batch(std::string(script)); !ok) return ok;
    if (auto ok = db.execute_batch("PRAGMA user_version = " + std::to_string(kSchemaVersion)); !ok) return ok;
  }
  auto merging = has_merge_setting(db);
  if (!merging) return std::unexpected(merging.error());
  if (!*merging) {
    if (auto ok = set_merge_setting(db); !ok) return ok;
  }
  return tx->commit();
}

}  // namespace vandorelle::providers::imap::store
