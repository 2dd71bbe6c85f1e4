// Bodies and attachment bytes: fetch bookkeeping, back-fill counts, freeing.

#include "providers/imap/store/bodies.hpp"

#include <fmt/format.h>

#include <limits>

#include "providers/imap/store/attachment_rows.hpp"
#include "providers/imap/store/date_text.hpp"
#include "providers/imap/store/fts.hpp"
#include "providers/imap/store/imap_store.hpp"

namespace vandorelle::providers::imap::store {
namespace {

// Dates keep the sender's offset, so their text does not sort by instant;
// every cutoff test and date order goes through julianday(). The cutoff is
// parsed here and handed over in UTC, so any RFC 3339 form the caller uses
// is understood.
Result<sqlite::Value> cutoff_value(const std::optional<std::string>& cutoff, std::string& storage) {
  // NULL makes the `IS NULL` test in the queries true, so without a cutoff they take rows of every
  // date.
  if (!cutoff) return sqlite::Value(nullptr);
  auto parsed = core::DateTime::parse_rfc3339(*cutoff);
  if (!parsed) return std::unexpected(db_err(fmt::format("invalid cutoff {:?}: {}", *cutoff, parsed.error())));
  // For example, 2024-05-01T01:30:00+02:00 is bound as 2024-04-30T23:30:00Z, the same instant.
  auto text = stored_date_text(parsed->with_offset(0));
  if (!text) return std::unexpected(db_err(text.error()));
  // The returned value is built on a view of this text, so the caller's `storage` has to live
  // until its query has run. That is why each caller declares it before asking for the cutoff.
  storage = std::move(*text);
  return sqlite::Value(std::string_view(storage));
}

// Where attachment bytes are kept: the row they were fetched from, or ('',
// 0) for bytes every row of the id shares (the copies of one message in
// several folders). UID 0 names no row: IMAP counts from 1.
struct BytesOwner {
  std::string_view folder;
  std::int64_t uid = 0;
};
constexpr BytesOwner kSharedByTheId{"", 0};  // "" binds as text, a null view as NULL

Status replace_attachments(sqlite::Connection& db, std::string_view id, BytesOwner owner,
                           std::span<const Bytes> payloads) {
  // Clearing first matters when the new list is shorter: with three blobs stored and two given,
  // the one at idx 2 would otherwise remain. Only this owner's bytes go, so replacing a row's own
  // bytes leaves the shared ones alone, and the reverse. An empty list just deletes.
  if (auto ok = db.execute("DELETE FROM attachments WHERE message_id = ?1 AND folder = ?2 AND uid = ?3",
                           {id, owner.folder, owner.uid});
      !ok) {
    return std::unexpected(db_err(ok.error()));
  }
  auto insert = db.prepare("INSERT INTO attachments (message_id, folder, uid, idx, data) VALUES (?1, ?2, ?3, ?4, ?5)");
  if (!insert) return std::unexpected(db_err(insert.error()));
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // comes before the binds of each round.
    insert->reset();
    auto ok = insert->bind(1, id);
    if (ok) ok = insert->bind(2, owner.folder);
    if (ok) ok = insert->bind(3, owner.uid);
    // The position in `payloads`, from 0, is the key that attachment_bytes later looks up, so the
    // order of the list must match the order of the message's attachments.
    if (ok) ok = insert->bind(4, static_cast<std::int64_t>(i));
    if (ok) ok = insert->bind_blob(5, payloads[i]);
    if (ok) ok = insert->run();
    if (!ok) return std::unexpected(db_err(ok.error()));
  }
  return {};
}

// Removes the bytes of every owner of the id, both row-owned and shared, unlike
// replace_attachments.
Status delete_attachments(sqlite::Connection& db, std::string_view id) {
  if (auto ok = db.execute("DELETE FROM attachments WHERE message_id = ?1", {id}); !ok) {
    return std::unexpected(db_err(ok.error()));
  }
  return {};
}

// Removes the index entries of the rows `where` names (with `rows` as its
// parameters), runs `change`, and adds them again from the changed rows.
Status reindexed_where(sqlite::Connection& db, std::string_view where, std::initializer_list<sqlite::Value> rows,
                       std::string_view change, std::initializer_list<sqlite::Value> params) {
  // `where` is evaluated again after the change, so `change` must not alter the columns it tests;
  // otherwise the last step would miss rows whose entries are already gone. These are three
  // separate statements, and the callers run them inside one write transaction so that rows and
  // index move together.
  if (auto ok = fts_apply_where(db, where, rows, true); !ok) return ok;
  if (auto ok = db.execute(change, params); !ok) return std::unexpected(db_err(ok.error()));
  return fts_apply_where(db, where, rows, false);
}

Status reindexed(sqlite::Connection& db, std::string_view id, std::string_view change,
                 std::initializer_list<sqlite::Value> params) {
  return reindexed_where(db, "id = ?1", {id}, change, params);
}

}  // namespace

// Call this after message rows are deleted, in the same transaction, because it judges by the rows
// that are left. Take one message stored as INBOX 7 and Archive 3: once the INBOX row is gone,
// bytes under (INBOX, 7) are deleted, while bytes under ('', 0) stay for the Archive copy.
Status prune_orphan_attachments(sqlite::Connection& db) {
  // Bytes of a row stay while that row holds their id; shared bytes while
  // any row does.
  auto ok = db.execute(
      "DELETE FROM attachments\n"
      "         WHERE NOT EXISTS (SELECT 1 FROM messages m\n"
      "                           WHERE m.id = attachments.message_id\n"
      "                             AND (attachments.uid = 0\n"
      "                                  OR (m.folder = attachments.folder AND m.uid = attachments.uid)))");
  if (!ok) return std::unexpected(db_err(ok.error()));
  return {};
}

// Answers for the id as a whole: one copy without a body is enough for true, even if another copy
// has one. An id without rows gives false.
Result<bool> ImapStore::needs_body(std::string_view id) {
  auto rows = sqlite::integer_column(db_, "SELECT 1 FROM messages WHERE id = ?1 AND body_fetched = 0 LIMIT 1", {id});
  if (!rows) return std::unexpected(db_err(rows.error()));
  return !rows->empty();
}

// The id is tested along with folder and UID, so a row that now holds another message gives false,
// as does a row that does not exist.
Result<bool> ImapStore::needs_body(const StoredRow& row, std::string_view id) {
  auto rows = sqlite::integer_column(
      db_, "SELECT 1 FROM messages WHERE folder = ?1 AND uid = ?2 AND id = ?3 AND body_fetched = 0",
      {std::string_view(row.folder), std::int64_t{row.uid}, id});
  if (!rows) return std::unexpected(db_err(rows.error()));
  return !rows->empty();
}

Result<std::optional<ImapStore::StoredBody>> ImapStore::stored_body(const StoredRow& row, std::string_view id) {
  // A row whose body is not fetched gives nullopt, so an empty body text in the result means a
  // fetched body that is empty.
  auto stmt = db_.prepare(
      "SELECT body_text, body_html FROM messages WHERE folder = ?1 AND uid = ?2 AND id = ?3 AND body_fetched = 1",
      {std::string_view(row.folder), std::int64_t{row.uid}, id});
  if (!stmt) return std::unexpected(db_err(stmt.error()));
  std::optional<StoredBody> out;
  auto status = sqlite::for_each_row(*stmt, [&](const sqlite::Statement& found) {
    std::optional<std::string> html;
    // NULL stands for a message without an HTML body and is kept apart from an HTML body that is
    // empty.
    if (found.column_type(1) != SQLITE_NULL) html = found.column_text(1);
    out.emplace(found.column_text(0), std::move(html));
  });
  if (!status) return std::unexpected(db_err(status.error()));
  return out;
}

Result<std::vector<std::string>> ImapStore::bodyless_ids(std::int64_t limit,
                                                         const std::optional<std::string>& cutoff) {
  std::string storage;
  auto since = cutoff_value(cutoff, storage);
  if (!since) return std::unexpected(since.error());
  // DISTINCT makes several copies of one message count once towards the limit. A date that
  // julianday() cannot read yields NULL: such a row fails the comparison when a cutoff is set, and
  // sorts last when none is. SQLite takes a negative LIMIT as no limit.
  auto ids = sqlite::text_column(
      db_,
      "SELECT DISTINCT id FROM messages\n"
      "                 WHERE body_fetched = 0 AND (?2 IS NULL OR julianday(date_rfc3339) >= julianday(?2))\n"
      "                 ORDER BY julianday(date_rfc3339) DESC\n"
      "                 LIMIT ?1",
      {limit, *since});
  if (!ids) return std::unexpected(db_err(ids.error()));
  return std::move(*ids);
}

Result<std::uint64_t> ImapStore::bodyless_count(const std::optional<std::string>& cutoff) {
  std::string storage;
  auto since = cutoff_value(cutoff, storage);
  if (!since) return std::unexpected(since.error());
  // Uses the same condition as bodyless_ids, so the two have to change together or the count will
  // not match the ids handed out. Three copies of one message count as one.
  auto count = sqlite::integer_column(
      db_,
      "SELECT COUNT(DISTINCT id) FROM messages\n"
      "                 WHERE body_fetched = 0 AND (?1 IS NULL OR julianday(date_rfc3339) >= julianday(?1))",
      {*since});
  if (!count) return std::unexpected(db_err(count.error()));
  // An aggregate without GROUP BY gives one row even when nothing matches, so front() has a value
  // to read.
  return static_cast<std::uint64_t>(count->front());
}

// Shared frame of both mark_body_fetched forms: it prepares the column values, lets `update`
// change the message rows, then stores the bytes. `row` decides only who owns the bytes; which
// rows change is up to `update`.
Status ImapStore::write_body(std::string_view id, const std::optional<StoredRow>& row, const Message& message,
                             std::span<const Bytes> payloads,
                             const std::function<Status(std::string_view, const sqlite::Value&)>& update) {
  std::string attachments = attachments_to_json(message.attachments);
  // This value is made from a view into `message`, which is enough because the whole transaction
  // runs before this call returns.
  sqlite::Value html = message.body_html ? sqlite::Value(std::string_view(*message.body_html)) : nullptr;
  const BytesOwner owner = row ? BytesOwner{row->folder, std::int64_t{row->uid}} : kSharedByTheId;
  return write_transaction([&]() -> Status {
    auto ok = update(attachments, html);
    // Without payloads the replacement is skipped, so bytes stored earlier stay; set_attachments
    // with an empty list is what clears the shared ones.
    if (!ok || payloads.empty()) return ok;
    // In the same transaction, so a body is never marked fetched without
    // the bytes of its attachments.
    return replace_attachments(db_, id, owner, payloads);
  });
}

// Fills every row that has this id, in whatever folder, and stores the bytes as shared by them
// all.
Status ImapStore::mark_body_fetched(std::string_view id, const Message& message, std::span<const Bytes> payloads) {
  return write_body(id, std::nullopt, message, payloads, [&](std::string_view attachments, const sqlite::Value& html) {
    return reindexed(db_, id,
                     "UPDATE messages\n"
                     "             SET body_text = ?2, body_html = ?3, attachments_json = ?4, body_fetched = 1\n"
                     "             WHERE id = ?1",
                     {id, std::string_view(message.body_text), html, attachments});
  });
}

// Fills a single row and files the bytes under it. The update selects by folder and UID alone, so
// `id` must be the one the row holds: bytes filed under another id match no row, and
// prune_orphan_attachments deletes them.
Status ImapStore::mark_body_fetched(std::string_view folder, std::uint32_t uid, std::string_view id,
                                    const Message& message, std::span<const Bytes> payloads) {
  const std::int64_t row_uid = uid;
  return write_body(id, StoredRow{std::string(folder), uid}, message, payloads,
                    [&](std::string_view attachments, const sqlite::Value& html) {
    return reindexed_where(db_, "folder = ?1 AND uid = ?2", {folder, row_uid},
                           "UPDATE messages\n"
                           "             SET body_text = ?3, body_html = ?4, attachments_json = ?5, body_fetched = 1\n"
                           "             WHERE folder = ?1 AND uid = ?2",
                           {folder, row_uid, std::string_view(message.body_text), html, attachments});
  });
}

// Touches only the bytes shared by the id; the message rows, their fetched flag and bytes owned by
// a single row stay as they are.
Status ImapStore::set_attachments(std::string_view id, std::span<const Bytes> payloads) {
  return write_transaction([&] { return replace_attachments(db_, id, kSharedByTheId, payloads); });
}

Result<Bytes> ImapStore::attachment_bytes(std::string_view id, std::size_t index, const std::optional<StoredRow>& row) {
  auto not_found = ProviderError::message_not_found(fmt::format("{}#{}", id, index));
  // idx is a signed 64-bit column, and a larger index would turn negative in the cast below. No
  // such index can be stored, so the answer is not found without a query.
  if (index > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())) return std::unexpected(not_found);
  // The row's own bytes first, else those its id's rows share.
  sqlite::Value folder = row ? sqlite::Value(std::string_view(row->folder)) : nullptr;
  // `uid = 0` is 0 for a row's own bytes and 1 for shared ones, so ascending order puts the own
  // bytes first. Given INBOX 7, bytes under (INBOX, 7) win over ('', 0), and bytes under (Archive,
  // 3) are not considered. Without a row, ?3 is NULL and the bytes of any owner of the id qualify.
  auto stmt = db_.prepare(
      "SELECT data FROM attachments\n"
      "                 WHERE message_id = ?1 AND idx = ?2\n"
      "                   AND (?3 IS NULL OR uid = 0 OR (folder = ?3 AND uid = ?4))\n"
      "                 ORDER BY uid = 0 LIMIT 1",
      {id, static_cast<std::int64_t>(index), folder, std::int64_t{row ? row->uid : 0}});
  if (!stmt) return std::unexpected(db_err(stmt.error()));
  auto found = stmt->step();
  if (!found) return std::unexpected(db_err(found.error()));
  if (!*found) return std::unexpected(not_found);
  auto data = stmt->column_blob(0);
  // Copied out because SQLite's blob memory is gone once the statement is stepped again or
  // finalized.
  return Bytes(data.begin(), data.end());
}

Result<std::uint64_t> ImapStore::free_bodies_before(const std::string& cutoff) {
  std::string storage;
  auto before = cutoff_value(cutoff, storage);
  if (!before) return std::unexpected(before.error());
  std::uint64_t freed = 0;
  auto ok = write_transaction([&]() -> Status {
    // The ids are collected in full before any row changes, so the updates do not disturb a
    // running query. Selection is by row but freeing is by id: one fetched copy dated before the
    // cutoff clears all copies of that message.
    auto ids = sqlite::text_column(db_,
                                   "SELECT DISTINCT id FROM messages\n"
                                   "                 WHERE body_fetched = 1 AND julianday(date_rfc3339) < julianday(?1)",
                                   {*before});
    if (!ids) return std::unexpected(db_err(ids.error()));
    for (const std::string& id : *ids) {
      // attachments_json is left alone, so names and sizes can still be listed after the bytes are
      // gone. With body_fetched back at 0, needs_body gives true and the body can be fetched
      // again.
      auto cleared = reindexed(db_, id,
                               "UPDATE messages\n"
                               "                 SET body_text = '', body_html = NULL, body_fetched = 0\n"
                               "                 WHERE id = ?1",
                               {std::string_view(id)});
      if (!cleared) return cleared;
      if (auto gone = delete_attachments(db_, id); !gone) return gone;
    }
    // Counts messages, not rows, and is set only after the last one is cleared; if anything fails,
    // the caller gets the error and no count.
    freed = ids->size();
    return {};
  });
  if (!ok) return std::unexpected(ok.error());
  return freed;
}

}  // namespace vandorelle::providers::imap::store
