#pragma once
// Entries of the contentless full-text index messages_fts. The index keeps no
// copy of its text, so an entry can only be removed by repeating exactly the
// values it was added with; those are recomputed from the row, which is why
// every writer removes a row's entry before changing its indexed columns.

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "core/provider.hpp"
#include "providers/imap/store/sqlite.hpp"

namespace vandorelle::providers::imap::store {

struct FtsValues {
  std::string subject;
  std::string body;
  std::string from_text;
  std::string to_text;

  // The body is the plain text when it has any non-space character, else the
  // HTML body's text, else empty.
  static FtsValues build(std::string_view subject, std::string_view body_text,
                         std::optional<std::string_view> body_html, const core::model::EmailAddress& from,
                         std::span<const core::model::EmailAddress> to);
};

// "Name <address>" when a display name is present (even empty), else the address.
std::string address_text(const core::model::EmailAddress& address);

// The HTML body as indexed: script and style elements cut out, each tag
// replaced by one space; no parser, so that the result is stable over time.
std::string html_index_text(std::string_view html);

// Removes (`remove` true) or adds the entries of every message row matching
// `condition`, whose parameters are ?1, ?2 …. Runs inside the caller's
// transaction.
core::provider::Status fts_apply_where(sqlite::Connection& db, std::string_view condition,
                                       std::initializer_list<sqlite::Value> params, bool remove);

// Removes the entry of one row (folder, UID) at a time, with its statements
// prepared once for a whole batch of rows. Lives inside the caller's
// transaction.
class RowEntryRemover {
 public:
  static core::provider::Result<RowEntryRemover> prepare(sqlite::Connection& db);
  core::provider::Status remove(std::string_view folder, std::int64_t uid);

 private:
  RowEntryRemover(sqlite::Statement source, sqlite::Statement remove)
      : source_(std::move(source)), remove_(std::move(remove)) {}
  sqlite::Statement source_;
  sqlite::Statement remove_;
};

// Runs `insert` (kFtsInsertSql or the delete command, prepared by the caller)
// for one row.
core::provider::Status fts_insert(sqlite::Statement& insert, std::int64_t rowid,
                                  const FtsValues& values);

inline constexpr std::string_view kFtsInsertSql =
    "INSERT INTO messages_fts (rowid, subject, body, from_text, to_text)\n"
    "                 VALUES (?1, ?2, ?3, ?4, ?5)";

}  // namespace vandorelle::providers::imap::store
