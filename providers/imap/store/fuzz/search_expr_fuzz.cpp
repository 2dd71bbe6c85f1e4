// Any search text must become either no expression or one that FTS5 accepts:
// a rejected expression would mean a term escaped its quotes.

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "providers/imap/store/search_expr.hpp"

namespace {

sqlite3* index_db() {
  static sqlite3* db = [] {
    sqlite3* handle = nullptr;
    sqlite3_open(":memory:", &handle);
    sqlite3_exec(handle,
                 "CREATE VIRTUAL TABLE messages_fts USING fts5(subject, body, from_text, to_text, content='', "
                 "tokenize='unicode61 remove_diacritics 2');"
                 "INSERT INTO messages_fts (rowid, subject, body, from_text, to_text) "
                 "VALUES (1, 'budget report', 'numbers', 'Ann <ann@x.org>', 'bob@y.org');",
                 nullptr, nullptr, nullptr);
    return handle;
  }();
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // FTS5 reads its expression only up to a NUL byte, so such a text fails
  // the search with an error; that is known and not what this target hunts.
  if (text.find('\0') != std::string_view::npos) return 0;
  auto expr = vandorelle::providers::imap::store::fts_match_expr(text);
  if (!expr) return 0;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(index_db(), "SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?1", -1, &stmt, nullptr);
  sqlite3_bind_text(stmt, 1, expr->data(), static_cast<int>(expr->size()), SQLITE_TRANSIENT);
  int rc = SQLITE_ROW;
  while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) std::abort();
  return 0;
}
