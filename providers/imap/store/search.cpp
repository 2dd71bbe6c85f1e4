// Ranked full-text search over the cached rows.

#include <fmt/format.h>

#include "providers/imap/store/imap_store.hpp"
#include "providers/imap/store/raw_row.hpp"
#include "providers/imap/store/search_expr.hpp"

namespace vandorelle::providers::imap::store {

Result<std::vector<Message>> ImapStore::search_messages(const Uuid& account_id, std::string_view text) {
  auto expr = fts_match_expr(text);
  if (!expr) return std::vector<Message>{};
  std::string sql = fmt::format(
      "SELECT {} FROM messages_fts f\n"
      "                 JOIN messages m ON m.rowid = f.rowid\n"
      "                 WHERE messages_fts MATCH ?1\n"
      "                 ORDER BY bm25(messages_fts)",
      kMessageColumns);
  std::string params[] = {std::move(*expr)};
  return select_messages(sql, params, account_id);
}

}  // namespace vandorelle::providers::imap::store
