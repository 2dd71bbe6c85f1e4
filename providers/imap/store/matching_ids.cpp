// Unranked full-text search that yields message ids only: the search box
// uses the hits as a set, so neither the ranking nor the rows are needed.
// Reading each hit's id from its row costs a page read per hit; when the
// hits are a large share of the cache, one pass over the id index (which
// holds every id with its row id, a few bytes each) is several times cheaper.

#include <algorithm>

#include "providers/imap/store/imap_store.hpp"
#include "providers/imap/store/search_expr.hpp"

namespace vandorelle::providers::imap::store {
namespace {

// Above one hit in this many rows the id index is read whole.
constexpr std::size_t kScanShare = 8;

sqlite::DbResult<std::vector<std::string>> ids_by_lookup(sqlite::Connection& db,
                                                         const std::vector<std::int64_t>& rowids) {
  auto stmt = db.prepare("SELECT id FROM messages WHERE rowid = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<std::string> ids;
  for (std::int64_t rowid : rowids) {
    stmt->reset();
    if (auto ok = stmt->bind(1, rowid); !ok) return std::unexpected(ok.error());
    auto found = stmt->step();
    if (!found) return std::unexpected(found.error());
    // An index entry without its row is no hit.
    if (*found) ids.push_back(stmt->column_text(0));
  }
  std::ranges::sort(ids);
  return ids;
}

// In id order, as the index keeps them.
sqlite::DbResult<std::vector<std::string>> ids_by_index_scan(sqlite::Connection& db,
                                                             const std::vector<std::int64_t>& rowids) {
  auto stmt = db.prepare("SELECT rowid, id FROM messages INDEXED BY idx_messages_id");
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<std::string> ids;
  auto status = sqlite::for_each_row(*stmt, [&](const sqlite::Statement& row) {
    if (std::ranges::binary_search(rowids, row.column_int64(0))) ids.push_back(row.column_text(1));
  });
  if (!status) return std::unexpected(status.error());
  return ids;
}

}  // namespace

Result<std::vector<std::string>> ImapStore::matching_ids(std::string_view text) {
  auto expr = fts_match_expr(text);
  if (!expr) return std::vector<std::string>{};
  auto rowids = sqlite::integer_column(db_, "SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?1",
                                       {std::string_view(*expr)});
  if (!rowids) return std::unexpected(db_err(rowids.error()));
  if (rowids->empty()) return std::vector<std::string>{};
  std::ranges::sort(*rowids);
  // The highest row id stands in for the row count (gaps left by removed
  // rows only make the scan rarer): it is one step down the table, where
  // counting reads a whole index, milliseconds at account scale.
  auto rows = sqlite::integer_column(db_, "SELECT coalesce(max(rowid), 0) FROM messages", {});
  if (!rows) return std::unexpected(db_err(rows.error()));
  const bool scan = rowids->size() * kScanShare > static_cast<std::size_t>(rows->at(0));
  auto ids = scan ? ids_by_index_scan(db_, *rowids) : ids_by_lookup(db_, *rowids);
  if (!ids) return std::unexpected(db_err(ids.error()));
  // One id stands in several folders' rows.
  ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
  return std::move(*ids);
}

}  // namespace vandorelle::providers::imap::store
