// Message rows: the sync's batch writer and the row reader.

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "providers/imap/store/fts.hpp"
#include "providers/imap/store/imap_store.hpp"
#include "providers/imap/store/raw_row.hpp"

namespace vandorelle::providers::imap::store {
namespace {

constexpr std::string_view kUpsertSql =
    "INSERT OR REPLACE INTO messages\n"
    "                     (folder, uid, display_folder, id, from_json, to_json, cc_json,\n"
    "                      date_rfc3339, subject, body_text, body_html, attachments_json,\n"
    "                      is_trashed, body_fetched, seen)\n"
    "                     VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";

constexpr int kRowColumns = 15;

// The values of one row in the column order of kUpsertSql.
std::array<sqlite::Value, kRowColumns> row_values(std::string_view folder, std::uint32_t uid, const Message& m,
                                                  const RowTexts& e, bool body_fetched) {
  sqlite::Value html = m.body_html ? sqlite::Value(std::string_view(*m.body_html)) : sqlite::Value(nullptr);
  return {folder, std::int64_t{uid}, std::string_view(m.folder), std::string_view(m.id),
          std::string_view(e.from_json), std::string_view(e.to_json), std::string_view(e.cc_json),
          std::string_view(e.date), std::string_view(m.subject), std::string_view(m.body_text), html,
          std::string_view(e.attachments_json), std::int64_t{m.is_trashed}, std::int64_t{body_fetched},
          std::int64_t{m.seen}};
}

sqlite::DbStatus bind_from(sqlite::Statement& stmt, int first, std::span<const sqlite::Value> values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (auto ok = stmt.bind_value(first + static_cast<int>(i), values[i]); !ok) return ok;
  }
  return {};
}

// The same with the texts read in place; the caller resets the statement
// before they go.
sqlite::DbStatus bind_borrowed_from(sqlite::Statement& stmt, int first, std::span<const sqlite::Value> values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (auto ok = stmt.bind_borrowed(first + static_cast<int>(i), values[i]); !ok) return ok;
  }
  return {};
}

sqlite::DbStatus write_row(sqlite::Statement& upsert, std::string_view folder, std::uint32_t uid, const Message& m,
                           const RowTexts& e, bool body_fetched) {
  upsert.reset();
  if (auto bound = bind_from(upsert, 1, row_values(folder, uid, m, e, body_fetched)); !bound) return bound;
  return upsert.run();
}

// "head VALUES (?, …), (?, …) …" with `rows` groups of `columns` parameters.
std::string multi_row_sql(std::string_view head, int columns, std::size_t rows) {
  std::string group = "(?";
  for (int c = 1; c < columns; ++c) group += ",?";
  group += ")";
  std::string sql(head);
  sql += " VALUES ";
  for (std::size_t r = 0; r < rows; ++r) sql += (r == 0 ? "" : ",") + group;
  return sql;
}

constexpr std::string_view kFreshRowsHead =
    "INSERT OR REPLACE INTO messages (rowid, folder, uid, display_folder, id, from_json, to_json, cc_json,"
    " date_rfc3339, subject, body_text, body_html, attachments_json, is_trashed, body_fetched, seen)";
constexpr std::string_view kFreshEntriesHead = "INSERT INTO messages_fts (rowid, subject, body, from_text, to_text)";
constexpr int kIndexColumns = 5;
// Rows per statement: 16 parameters each stays far below SQLite's limit.
constexpr std::size_t kFreshBatch = 200;

constexpr std::string_view kHighestUidSql = "SELECT coalesce(max(uid), -1) FROM messages WHERE folder = ?1";
constexpr std::string_view kHighestRowidSql = "SELECT coalesce(max(rowid), 0) FROM messages";

Result<std::int64_t> highest_uid(sqlite::Connection& db, std::string_view folder) {
  auto highest = sqlite::integer_column(db, kHighestUidSql, {folder});
  if (!highest) return std::unexpected(db_err(highest.error()));
  return highest->at(0);
}

// UIDs rising above the folder's highest cached one: rows that replace nothing.
bool replaces_nothing(std::span<const PreparedRow> rows, std::int64_t highest) {
  for (const auto& row : rows) {
    if (std::int64_t{row.uid} <= highest) return false;
    highest = row.uid;
  }
  return true;
}

// Binds a batch's rows from `rowid` on to the two statements, the texts in
// place.
sqlite::DbStatus bind_fresh_batch(sqlite::Statement& insert, sqlite::Statement& index, std::string_view folder,
                                  std::span<const PreparedRow> batch, std::int64_t rowid) {
  int row_param = 1, entry_param = 1;
  for (const auto& row : batch) {
    const FtsValues& entry = row.texts.index;
    auto bound = insert.bind(row_param, rowid);
    if (bound) bound = bind_borrowed_from(insert, row_param + 1, row_values(folder, row.uid, row.message, row.texts, false));
    if (bound) bound = index.bind(entry_param, rowid);
    int column = entry_param + 1;
    for (const std::string* text : {&entry.subject, &entry.body, &entry.from_text, &entry.to_text}) {
      if (bound) bound = index.bind_borrowed(column++, *text);
    }
    if (!bound) return bound;
    row_param += kRowColumns + 1;
    entry_param += kIndexColumns;
    ++rowid;
  }
  return {};
}

}  // namespace

// The two statements that write a batch of rows that replace nothing, kept
// for the next batch of the same size.
struct ImapStore::FreshStatements {
  std::size_t rows;
  sqlite::Statement insert;
  sqlite::Statement index;
};

Result<ImapStore::FreshStatements*> ImapStore::fresh_statements(std::size_t rows) {
  if (fresh_ && fresh_->rows == rows) return fresh_.get();
  auto insert = db_.prepare(multi_row_sql(kFreshRowsHead, kRowColumns + 1, rows));
  if (!insert) return std::unexpected(db_err(insert.error()));
  auto index = db_.prepare(multi_row_sql(kFreshEntriesHead, kIndexColumns, rows));
  if (!index) return std::unexpected(db_err(index.error()));
  fresh_ = std::make_shared<FreshStatements>(FreshStatements{rows, std::move(*insert), std::move(*index)});
  return fresh_.get();
}

// One statement for a batch's rows and one for their index entries instead
// of two per row. The row ids follow the table's highest in sequence, as
// SQLite would give them one by one.
Status ImapStore::write_fresh_rows(std::string_view folder, std::span<const PreparedRow> rows) {
  auto top = kept_integer(kHighestRowidSql, {});
  if (!top) return std::unexpected(top.error());
  std::int64_t rowid = *top + 1;
  for (std::size_t at = 0; at < rows.size(); at += kFreshBatch) {
    auto batch = rows.subspan(at, std::min(kFreshBatch, rows.size() - at));
    auto statements = fresh_statements(batch.size());
    if (!statements) return std::unexpected(statements.error());
    sqlite::Statement& insert = (*statements)->insert;
    sqlite::Statement& index = (*statements)->index;
    auto ok = bind_fresh_batch(insert, index, folder, batch, rowid);
    if (ok) ok = insert.run();
    if (ok) ok = index.run();
    // The statements are kept for the next batch: they must not hold on
    // to this batch's texts.
    insert.reset();
    index.reset();
    if (!ok) return std::unexpected(db_err(ok.error()));
    rowid += static_cast<std::int64_t>(batch.size());
  }
  return {};
}

// Statements are prepared once for the batch. A UID above the folder's
// highest cached one has no row to replace, so its old index entry is not
// looked up: a first sync writes only such rows.
class ImapStore::RowWriter {
 public:
  static Result<RowWriter> prepare(sqlite::Connection& db, std::string_view folder) {
    auto highest = highest_uid(db, folder);
    if (!highest) return std::unexpected(highest.error());
    return prepare(db, folder, *highest);
  }

  static Result<RowWriter> prepare(sqlite::Connection& db, std::string_view folder, std::int64_t highest) {
    auto upsert = db.prepare(kUpsertSql);
    if (!upsert) return std::unexpected(db_err(upsert.error()));
    auto index = db.prepare(kFtsInsertSql);
    if (!index) return std::unexpected(db_err(index.error()));
    auto remover = RowEntryRemover::prepare(db);
    if (!remover) return std::unexpected(remover.error());
    return RowWriter(db, folder, std::move(*upsert), std::move(*index), std::move(*remover), highest);
  }

  Status write(std::uint32_t uid, const Message& message, const RowTexts& texts, bool body_fetched) {
    if (std::int64_t{uid} <= cached_up_to_) {
      if (auto ok = remover_.remove(folder_, uid); !ok) return ok;
    }
    cached_up_to_ = std::max(cached_up_to_, std::int64_t{uid});
    if (auto ok = write_row(upsert_, folder_, uid, message, texts, body_fetched); !ok) {
      return std::unexpected(db_err(ok.error()));
    }
    return fts_insert(index_, db_.last_insert_rowid(), texts.index);
  }

 private:
  RowWriter(sqlite::Connection& db, std::string_view folder, sqlite::Statement upsert, sqlite::Statement index,
            RowEntryRemover remover, std::int64_t cached_up_to)
      : db_(db), folder_(folder), upsert_(std::move(upsert)), index_(std::move(index)),
        remover_(std::move(remover)), cached_up_to_(cached_up_to) {}

  sqlite::Connection& db_;
  std::string_view folder_;
  sqlite::Statement upsert_;
  sqlite::Statement index_;
  RowEntryRemover remover_;
  std::int64_t cached_up_to_;
};

Status ImapStore::upsert_rows(std::string_view folder, std::span<const UidMessage> rows, bool body_fetched) {
  return write_transaction([&] { return write_rows(folder, rows, body_fetched); });
}

Status ImapStore::upsert_rows_with_state(std::string_view folder, std::span<const UidMessage> rows,
                                         const FolderState& state, bool is_trash) {
  return write_transaction([&]() -> Status {
    if (auto ok = write_rows(folder, rows, false); !ok) return ok;
    return write_folder_state(folder, state, is_trash);
  });
}

Status ImapStore::upsert_prepared_with_state(std::string_view folder, std::span<const PreparedRow> rows,
                                             const FolderState& state, bool is_trash) {
  return write_transaction([&]() -> Status {
    auto highest = kept_integer(kHighestUidSql, {folder});
    if (!highest) return std::unexpected(highest.error());
    if (replaces_nothing(rows, *highest)) {
      if (auto ok = write_fresh_rows(folder, rows); !ok) return ok;
      return write_folder_state(folder, state, is_trash);
    }
    auto writer = RowWriter::prepare(db_, folder, *highest);
    if (!writer) return std::unexpected(writer.error());
    for (const auto& row : rows) {
      if (auto ok = writer->write(row.uid, row.message, row.texts, false); !ok) return ok;
    }
    return write_folder_state(folder, state, is_trash);
  });
}

Status ImapStore::write_rows(std::string_view folder, std::span<const UidMessage> rows, bool body_fetched) {
  auto writer = RowWriter::prepare(db_, folder);
  if (!writer) return std::unexpected(writer.error());
  for (const auto& [uid, message] : rows) {
    auto texts = RowTexts::of(message);
    if (!texts) return std::unexpected(texts.error());
    if (auto ok = writer->write(uid, message, *texts, body_fetched); !ok) return ok;
  }
  return {};
}

Result<std::int64_t> ImapStore::message_count() {
  auto count = sqlite::integer_column(db_, "SELECT count(*) FROM messages", {});
  if (!count) return std::unexpected(db_err(count.error()));
  return count->at(0);
}

Result<std::int64_t> ImapStore::data_version() {
  auto version = sqlite::integer_column(db_, "PRAGMA data_version", {});
  if (!version) return std::unexpected(db_err(version.error()));
  return version->at(0);
}

Result<std::vector<Message>> ImapStore::all_messages(const Uuid& account_id) {
  return every_row(kMessageColumns, account_id);
}

Result<std::vector<Message>> ImapStore::message_headers(const Uuid& account_id) {
  static_assert(kHeaderPreviewChars == 64, "kHeaderColumns cuts the body at 64 characters");
  auto messages = every_row(kHeaderColumns, account_id);
  if (messages) {
    for (auto& m : *messages) cut_to_header_form(m);
  }
  return messages;
}

Result<std::vector<Message>> ImapStore::every_row(std::string_view columns, const Uuid& account_id) {
  // Reserved at the row count: growing by doubling would hold the old and the
  // new array at once, tens of megabytes above the text at account scale.
  auto count = message_count();
  if (!count) return std::unexpected(count.error());
  std::vector<Message> messages;
  messages.reserve(static_cast<std::size_t>(*count));
  auto sql = fmt::format("SELECT {} FROM messages m", columns);
  if (auto ok = read_messages(sql, {}, account_id, messages); !ok) return std::unexpected(ok.error());
  return messages;
}

Result<std::vector<Message>> ImapStore::select_messages(std::string_view sql, std::span<const std::string> params,
                                                        const Uuid& account_id) {
  std::vector<Message> messages;
  if (auto ok = read_messages(sql, params, account_id, messages); !ok) return std::unexpected(ok.error());
  return messages;
}

Status ImapStore::read_messages(std::string_view sql, std::span<const std::string> params, const Uuid& account_id,
                                std::vector<Message>& messages) {
  auto stmt = db_.prepare(sql);
  if (!stmt) return std::unexpected(db_err(stmt.error()));
  if (auto ok = stmt->bind_all(params); !ok) return std::unexpected(db_err(ok.error()));
  // Each row is decoded as soon as it is read: its column texts are freed at
  // once and reused by the next row instead of piling up for the whole cache.
  auto status = sqlite::for_each_row(*stmt, [&](const sqlite::Statement& row) {
    append_decoded(row, account_id, messages);
  });
  if (!status) return std::unexpected(db_err(status.error()));
  return {};
}

}  // namespace vandorelle::providers::imap::store
