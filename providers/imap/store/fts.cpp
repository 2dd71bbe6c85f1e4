/*
 * Computes the text indexed for message rows and adds or deletes their entries in messages_fts.
 * Rows are read from messages, turned into FtsValues by decoding the address JSON and reducing
 * HTML to text, then bound to the insert or the delete statement. Both directions run through the
 * same functions, so a deletion matches the earlier entry only while the row and the output of
 * these functions stay the same. No transaction is opened here: after a failure part-way, undoing
 * the earlier writes is up to the caller.
 */
#include "providers/imap/store/fts.hpp"

#include <fmt/format.h>

#include <span>

#include "core/json_form.hpp"
#include "core/text.hpp"
#include "providers/imap/store/imap_store.hpp"

namespace vandorelle::providers::imap::store {
namespace {

// Takes its parameters in the same order as kFtsInsertSql, which lets fts_insert bind either
// statement.
constexpr std::string_view kFtsDeleteSql =
    "INSERT INTO messages_fts (messages_fts, rowid, subject, body, from_text, to_text)\n"
    "                 VALUES ('delete', ?1, ?2, ?3, ?4, ?5)";

// Folds ASCII only and ignores the locale, so the same HTML gives the same index text in every
// process.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Position of `prefix` followed by `name` (ASCII letters in any case) at or
// after `from`, or npos. Byte-wise, so that no other character shifts it.
std::size_t find_tag(std::string_view text, std::string_view prefix, std::string_view name, std::size_t from) {
  std::size_t length = prefix.size() + name.size();
  for (std::size_t at = text.find(prefix, from); at != std::string_view::npos; at = text.find(prefix, at + 1)) {
    // Later matches leave even less room, so the search can end here; the check also keeps the
    // loop below inside the text.
    if (text.size() - at < length) return std::string_view::npos;
    bool same = true;
    // Only the text is folded, so `name` has to be passed in lower case.
    for (std::size_t k = 0; k < name.size() && same; ++k) same = lower(text[at + prefix.size() + k]) == name[k];
    if (same) return at;
  }
  return std::string_view::npos;
}

// Copies the text between elements and drops each element whole, leaving nothing in its place:
// "a<style>x</style>b" becomes "ab".
std::string cut_elements(std::string_view text, std::string_view name) {
  std::string out;
  std::size_t read = 0;
  for (;;) {
    std::size_t open = find_tag(text, "<", name, read);
    if (open == std::string_view::npos) {
      out.append(text.substr(read));
      return out;
    }
    out.append(text.substr(read, open - read));
    std::size_t close = find_tag(text, "</", name, open);
    // An element that is never closed swallows the rest of the text.
    if (close == std::string_view::npos) return out;
    // The closing tag may hold spaces before its '>', as in "</script >", so its end is searched
    // for.
    std::size_t end = text.find('>', close);
    if (end == std::string_view::npos) return out;
    read = end + 1;
  }
}

std::string tags_to_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_tag = false;
  for (char c : text) {
    if (c == '<') {
      in_tag = true;
    } else if (c == '>') {
      // A '>' outside a tag is ordinary text and stays: "a<b>c > d" becomes "a c > d". A '<' with
      // no later '>' drops everything after it.
      out.push_back(in_tag ? ' ' : '>');
      in_tag = false;
    } else if (!in_tag) {
      out.push_back(c);
    }
  }
  return out;
}

struct SourceRow {
  std::int64_t rowid = 0;
  std::string subject;
  std::string body_text;
  std::optional<std::string> body_html;
  std::string from_json;
  std::string to_json;
};

// The column order is what read_sources relies on by index; the placeholder takes the WHERE
// condition.
constexpr std::string_view kSourceSql =
    "SELECT rowid, subject, body_text, body_html, from_json, to_json\n"
    "             FROM messages WHERE {}";

// Collects all rows before returning, so the SELECT has been read to its end when index writes
// start.
core::provider::Result<std::vector<SourceRow>> read_sources(sqlite::Statement& stmt) {
  std::vector<SourceRow> rows;
  auto status = sqlite::for_each_row(stmt, [&](const sqlite::Statement& row) {
    SourceRow& source = rows.emplace_back();
    source.rowid = row.column_int64(0);
    source.subject = row.column_text(1);
    source.body_text = row.column_text(2);
    if (row.column_type(3) != SQLITE_NULL) source.body_html = row.column_text(3);
    source.from_json = row.column_text(4);
    source.to_json = row.column_text(5);
  });
  if (!status) return std::unexpected(db_err(status.error()));
  return rows;
}

// Address JSON that does not decode is an error, not an empty field, and ends the whole operation.
core::provider::Result<FtsValues> values_of(const SourceRow& row) {
  auto from = core::json_form::email_address_from_text(row.from_json);
  if (!from) return std::unexpected(db_err(from.error().to_string()));
  auto to = core::json_form::email_addresses_from_text(row.to_json);
  if (!to) return std::unexpected(db_err(to.error().to_string()));
  return FtsValues::build(row.subject, row.body_text, row.body_html, *from, *to);
}

}  // namespace

namespace {

void append_address_text(std::string& out, const core::model::EmailAddress& address) {
  if (!address.display_name) {
    out += address.address;
    return;
  }
  out.append(*address.display_name).append(" <").append(address.address).push_back('>');
}

}  // namespace

std::string address_text(const core::model::EmailAddress& address) {
  std::string text;
  append_address_text(text, address);
  return text;
}

std::string html_index_text(std::string_view html) {
  // Elements are cut while their tags still exist; with the tags replaced first, script and style
  // contents would be indexed as words.
  return tags_to_spaces(cut_elements(cut_elements(html, "script"), "style"));
}

FtsValues FtsValues::build(std::string_view subject, std::string_view body_text,
                           std::optional<std::string_view> body_html, const core::model::EmailAddress& from,
                           std::span<const core::model::EmailAddress> to) {
  FtsValues values;
  values.subject = subject;
  if (core::text::has_non_space(body_text)) {
    values.body = body_text;
  } else if (body_html) {
    values.body = html_index_text(*body_html);
  }
  append_address_text(values.from_text, from);
  for (std::size_t i = 0; i < to.size(); ++i) {
    if (i > 0) values.to_text.push_back(' ');
    append_address_text(values.to_text, to[i]);
  }
  return values;
}

core::provider::Status fts_insert(sqlite::Statement& insert, std::int64_t rowid,
                                  const FtsValues& values) {
  // SQLite refuses new bindings on a statement that was stepped and not reset, and callers reuse
  // this one for row after row.
  insert.reset();
  auto bound = insert.bind_all({rowid, std::string_view(values.subject), std::string_view(values.body),
                                std::string_view(values.from_text), std::string_view(values.to_text)});
  if (!bound) return std::unexpected(db_err(bound.error()));
  if (auto ok = insert.run(); !ok) return std::unexpected(db_err(ok.error()));
  return {};
}

namespace {

core::provider::Status remove_or_add(sqlite::Statement& stmt, std::span<const SourceRow> rows) {
  for (const SourceRow& row : rows) {
    auto values = values_of(row);
    if (!values) return std::unexpected(values.error());
    // Stops at the first failure, with the entries of earlier rows already written.
    if (auto ok = fts_insert(stmt, row.rowid, *values); !ok) return ok;
  }
  return {};
}

}  // namespace

core::provider::Status fts_apply_where(sqlite::Connection& db, std::string_view condition,
                                       std::initializer_list<sqlite::Value> params, bool remove) {
  // The condition becomes part of the SQL text itself; only `params` are bound as values.
  auto source = db.prepare(fmt::format(kSourceSql, condition), params);
  if (!source) return std::unexpected(db_err(source.error()));
  auto rows = read_sources(*source);
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return {};
  auto stmt = db.prepare(remove ? kFtsDeleteSql : kFtsInsertSql);
  if (!stmt) return std::unexpected(db_err(stmt.error()));
  return remove_or_add(*stmt, *rows);
}

core::provider::Result<RowEntryRemover> RowEntryRemover::prepare(sqlite::Connection& db) {
  // Prepared without values; remove() binds the folder and UID on each call.
  auto source = db.prepare(fmt::format(kSourceSql, "folder = ?1 AND uid = ?2"));
  if (!source) return std::unexpected(db_err(source.error()));
  auto remove = db.prepare(kFtsDeleteSql);
  if (!remove) return std::unexpected(db_err(remove.error()));
  return RowEntryRemover(std::move(*source), std::move(*remove));
}

core::provider::Status RowEntryRemover::remove(std::string_view folder, std::int64_t uid) {
  source_.reset();
  if (auto ok = source_.bind_all({folder, uid}); !ok) return std::unexpected(db_err(ok.error()));
  auto rows = read_sources(source_);
  if (!rows) return std::unexpected(rows.error());
  // When no row matches, the list is empty and this succeeds without touching the index.
  return remove_or_add(remove_, *rows);
}

}  // namespace vandorelle::providers::imap::store
