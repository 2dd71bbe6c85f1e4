// Unranked full-text search that yields message ids only: the search box
// uses the hits as a set, so neither the ranking nor the rows are needed.

#include "providers/imap/store/imap_store.hpp"
#include "providers/imap/store/search_expr.hpp"

namespace vandorelle::providers::imap::store {

Result<std::vector<std::string>> ImapStore::matching_ids(std::string_view text) {
  auto expr = fts_match_expr(text);
  if (!expr) return std::vector<std::string>{};
  auto ids = sqlite::text_column(db_,
                                 "SELECT DISTINCT m.id FROM messages_fts f\n"
                                 "                 JOIN messages m ON m.rowid = f.rowid\n"
                                 "                 WHERE messages_fts MATCH ?1",
                                 {std::string_view(*expr)});
  if (!ids) return std::unexpected(db_err(ids.error()));
  return std::move(*ids);
}

}  // namespace vandorelle::providers::imap::store
