// Ranked full-text search over the cached rows. The hits are ranked inside
// the index on their row ids alone, and only the rows that are returned are
// read afterwards: sorting whole rows would carry every hit's body through
// the sort.

#include <fmt/format.h>

#include "providers/imap/store/imap_store.hpp"
#include "providers/imap/store/raw_row.hpp"
#include "providers/imap/store/search_expr.hpp"

namespace vandorelle::providers::imap::store {
namespace {

// Ties keep the index's own order (ascending row id), as a stable sort of
// the scan would.
constexpr std::string_view kRankedSql =
    "SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?1\n"
    "                 ORDER BY bm25(messages_fts), rowid LIMIT ?2";

}  // namespace

Result<std::vector<Message>> ImapStore::search_messages(const Uuid& account_id, std::string_view text,
                                                        std::optional<std::size_t> limit) {
  auto expr = fts_match_expr(text);
  if (!expr) return std::vector<Message>{};
  // A negative LIMIT means none.
  std::int64_t most = limit ? static_cast<std::int64_t>(*limit) : -1;
  auto rowids = sqlite::integer_column(db_, kRankedSql, {std::string_view(*expr), most});
  if (!rowids) return std::unexpected(db_err(rowids.error()));

  auto stmt = db_.prepare(fmt::format("SELECT {} FROM messages m WHERE m.rowid = ?1", kMessageColumns));
  if (!stmt) return std::unexpected(db_err(stmt.error()));
  std::vector<Message> messages;
  messages.reserve(rowids->size());
  for (std::int64_t rowid : *rowids) {
    stmt->reset();
    if (auto ok = stmt->bind(1, rowid); !ok) return std::unexpected(db_err(ok.error()));
    auto found = stmt->step();
    if (!found) return std::unexpected(db_err(found.error()));
    // An index entry without its row was never reachable through the join either.
    if (*found) append_decoded(*stmt, account_id, messages);
  }
  return messages;
}

}  // namespace vandorelle::providers::imap::store
