// Message rows: the sync's batch writer and the row reader.

#include <fmt/format.h>

#include <algorithm>

#include "core/json_form.hpp"
#include "providers/imap/store/attachment_rows.hpp"
#include "providers/imap/store/date_text.hpp"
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

struct EncodedRow {
  std::string from_json, to_json, cc_json, date, attachments_json;
};

Result<EncodedRow> encode(const Message& m) {
  auto date = stored_date_text(m.date);
  if (!date) return std::unexpected(db_err(date.error()));
  return EncodedRow{core::json_form::to_compact(m.from), core::json_form::to_compact(m.to),
                    core::json_form::to_compact(m.cc), std::move(*date), attachments_to_json(m.attachments)};
}

sqlite::DbStatus write_row(sqlite::Statement& upsert, std::string_view folder, std::uint32_t uid, const Message& m,
                           const EncodedRow& e, bool body_fetched) {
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

Status ImapStore::write_rows(std::string_view folder, std::span<const UidMessage> rows, bool body_fetched) {
  // Statements are prepared once for the batch. A UID above the folder's
  // highest cached one has no row to replace, so its old index entry is not
  // looked up: a first sync writes only such rows.
  auto upsert = db_.prepare(kUpsertSql);
  if (!upsert) return std::unexpected(db_err(upsert.error()));
  auto index = db_.prepare(kFtsInsertSql);
  if (!index) return std::unexpected(db_err(index.error()));
  auto remover = RowEntryRemover::prepare(db_);
  if (!remover) return std::unexpected(remover.error());
  auto highest = sqlite::integer_column(db_, "SELECT coalesce(max(uid), -1) FROM messages WHERE folder = ?1", {folder});
  if (!highest) return std::unexpected(db_err(highest.error()));
  std::int64_t cached_up_to = highest->at(0);
  for (const auto& [uid, message] : rows) {
    if (std::int64_t{uid} <= cached_up_to) {
      if (auto ok = remover->remove(folder, uid); !ok) return ok;
    }
    cached_up_to = std::max(cached_up_to, std::int64_t{uid});
    auto encoded = encode(message);
    if (!encoded) return std::unexpected(encoded.error());
    if (auto ok = write_row(*upsert, folder, uid, message, *encoded, body_fetched); !ok) {
      return std::unexpected(db_err(ok.error()));
    }
    auto values = FtsValues::build(message.subject, message.body_text, message.body_html, message.from,
                                   message.to);
    if (auto ok = fts_insert(*index, db_.last_insert_rowid(), values); !ok) return ok;
  }
  return {};
}

Result<std::vector<Message>> ImapStore::all_messages(const Uuid& account_id) {
  // Reserved at the row count: growing by doubling would hold the old and the
  // new array at once, tens of megabytes above the text at account scale.
  auto count = sqlite::integer_column(db_, "SELECT count(*) FROM messages", {});
  if (!count) return std::unexpected(db_err(count.error()));
  std::vector<Message> messages;
  messages.reserve(static_cast<std::size_t>(count->at(0)));
  auto sql = fmt::format("SELECT {} FROM messages m", kMessageColumns);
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
