// Message rows: the sync's batch writer and the row reader.

#include <fmt/format.h>

#include <algorithm>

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

sqlite::DbStatus write_row(sqlite::Statement& upsert, std::string_view folder, std::uint32_t uid, const Message& m,
                           const RowTexts& e, bool body_fetched) {
  upsert.reset();
  sqlite::Value html = m.body_html ? sqlite::Value(std::string_view(*m.body_html)) : sqlite::Value(nullptr);
  auto bound = upsert.bind_all({folder, std::int64_t{uid}, std::string_view(m.folder), std::string_view(m.id),
                                std::string_view(e.from_json), std::string_view(e.to_json),
                                std::string_view(e.cc_json), std::string_view(e.date),
                                std::string_view(m.subject), std::string_view(m.body_text), html,
                                std::string_view(e.attachments_json), std::int64_t{m.is_trashed},
                                std::int64_t{body_fetched}, std::int64_t{m.seen}});
  if (!bound) return bound;
  return upsert.run();
}

}  // namespace

// Statements are prepared once for the batch. A UID above the folder's
// highest cached one has no row to replace, so its old index entry is not
// looked up: a first sync writes only such rows.
class ImapStore::RowWriter {
 public:
  static Result<RowWriter> prepare(sqlite::Connection& db, std::string_view folder) {
    auto upsert = db.prepare(kUpsertSql);
    if (!upsert) return std::unexpected(db_err(upsert.error()));
    auto index = db.prepare(kFtsInsertSql);
    if (!index) return std::unexpected(db_err(index.error()));
    auto remover = RowEntryRemover::prepare(db);
    if (!remover) return std::unexpected(remover.error());
    auto highest =
        sqlite::integer_column(db, "SELECT coalesce(max(uid), -1) FROM messages WHERE folder = ?1", {folder});
    if (!highest) return std::unexpected(db_err(highest.error()));
    return RowWriter(db, folder, std::move(*upsert), std::move(*index), std::move(*remover), highest->at(0));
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
    auto writer = RowWriter::prepare(db_, folder);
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
    for (auto& m : *messages) m.body_deferred = true;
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
