// Ranked full-text search over the cached rows. The hits are ranked inside
// the index on their row ids alone, and only the rows that are returned are
// read afterwards: sorting whole rows would carry every hit's body through
// the sort.

#include <fmt/format.h>

#include "logging/log.hpp"
#include "providers/imap/store/imap_store.hpp"
#include "providers/imap/store/rank.hpp"
#include "providers/imap/store/raw_row.hpp"
#include "providers/imap/store/search_expr.hpp"

namespace vandorelle::providers::imap::store {
namespace {

// Ties keep the index's own order (ascending row id), as a stable sort of
// the scan would. Never destroyed: a search still running on an effect
// thread while the process exits reads it.
const std::string& ranked_sql() {
  static const auto& sql = *new std::string(
      fmt::format("SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?1\n"
                  "                 ORDER BY {}(messages_fts, ?3), rowid LIMIT ?2",
                  kRankFunction));
  return sql;
}

}  // namespace

void ImapStore::refresh_doc_sizes() {
  if (shared_->doc_sizes.get(shared_->writes.load())) return;
  // With the write mutex held no write of this process is under way, so the
  // lengths read now belong to the count read now.
  std::lock_guard lock(shared_->write);
  const std::uint64_t writes = shared_->writes.load();
  auto tx = sqlite::Transaction::begin(db_);
  if (!tx) return;
  auto sizes = read_doc_sizes(db_);
  if (!sizes) {
    logging::warn(kLogTarget, fmt::format("search ranks without cached lengths: {}", sizes.error().message));
    return;
  }
  shared_->doc_sizes.put(writes, std::move(*sizes));
}

Result<std::vector<std::int64_t>> ImapStore::ranked_rowids(std::string_view expr, std::int64_t most) {
  // The file as this transaction sees it is read first; a write of this
  // process whose rows it could see began before that, and raised the count
  // the lengths are checked against.
  auto seen = sqlite::integer_column(db_, "SELECT max(id) FROM messages_fts_docsize", {});
  if (!seen) return std::unexpected(db_err(seen.error()));
  auto sizes = shared_->doc_sizes.get(shared_->writes.load());
  auto stmt = db_.prepare(ranked_sql(), {expr, most, nullptr});
  if (!stmt) return std::unexpected(db_err(stmt.error()));
  if (auto ok = bind_doc_sizes(*stmt, 3, sizes.get()); !ok) return std::unexpected(db_err(ok.error()));
  auto rowids = sqlite::integer_column(*stmt);
  if (!rowids) return std::unexpected(db_err(rowids.error()));
  return std::move(*rowids);
}

Result<std::vector<Message>> ImapStore::rows_by_rowid(std::span<const std::int64_t> rowids, const Uuid& account_id) {
  auto stmt = db_.prepare(fmt::format("SELECT {} FROM messages m WHERE m.rowid = ?1", kMessageColumns));
  if (!stmt) return std::unexpected(db_err(stmt.error()));
  std::vector<Message> messages;
  messages.reserve(rowids.size());
  for (std::int64_t rowid : rowids) {
    stmt->reset();
    if (auto ok = stmt->bind(1, rowid); !ok) return std::unexpected(db_err(ok.error()));
    auto found = stmt->step();
    if (!found) return std::unexpected(db_err(found.error()));
    // An index entry without its row was never reachable through the join either.
    if (*found) append_decoded(*stmt, account_id, messages);
  }
  return messages;
}

Result<std::vector<Message>> ImapStore::search_messages(const Uuid& account_id, std::string_view text,
                                                        std::optional<std::size_t> limit) {
  auto expr = fts_match_expr(text);
  if (!expr) return std::vector<Message>{};
  refresh_doc_sizes();
  // One snapshot for the ranking and the rows it names.
  auto tx = sqlite::Transaction::begin(db_);
  if (!tx) return std::unexpected(db_err(tx.error()));
  // A negative LIMIT means none.
  auto rowids = ranked_rowids(*expr, limit ? static_cast<std::int64_t>(*limit) : -1);
  if (!rowids) return std::unexpected(rowids.error());
  auto messages = rows_by_rowid(*rowids, account_id);
  if (!messages) return messages;
  if (auto ok = tx->commit(); !ok) return std::unexpected(db_err(ok.error()));
  return messages;
}

}  // namespace vandorelle::providers::imap::store
