/*
 * Turns the current row of a message query into a mail message in two steps: the columns are
 * copied into a RawRow with their storage classes checked, then its JSON and date texts are
 * decoded and the rest is moved over. append_decoded runs both steps for one row, logs and skips a
 * row that fails either, and lets neighbouring messages share equal values. Apart from that path,
 * a message already read whole can be trimmed to its header-only form.
 */
#include "providers/imap/store/raw_row.hpp"

#include <fmt/format.h>

#include <limits>

#include "core/datetime.hpp"
#include "core/json_form.hpp"
#include "logging/log.hpp"
#include "providers/imap/store/attachment_rows.hpp"
#include "providers/imap/store/compact_json.hpp"
#include "providers/imap/store/imap_store.hpp"

namespace vandorelle::providers::imap::store {
namespace {

// Indexed by result column number, so the order must follow kMessageColumns; a mismatch would make
// errors name the wrong column.
constexpr std::string_view kColumnNames[] = {"id",           "from_json",       "to_json",        "cc_json",
                                             "date_rfc3339", "subject",         "body_text",      "body_html",
                                             "attachments_json", "display_folder", "is_trashed", "seen",
                                             "folder",       "uid"};

sqlite::DbError storage_class_error(int column) {
  return sqlite::DbError{SQLITE_MISMATCH,
                         fmt::format("unexpected storage class in column {}", kColumnNames[column])};
}

// The class is checked first because SQLite would otherwise convert silently, giving text for a
// number and nothing for NULL. NULL is refused here too.
sqlite::DbResult<std::string> text_at(const sqlite::Statement& stmt, int column) {
  if (stmt.column_type(column) != SQLITE_TEXT) return std::unexpected(storage_class_error(column));
  return stmt.column_text(column);
}

sqlite::DbResult<std::int64_t> integer_at(const sqlite::Statement& stmt, int column) {
  if (stmt.column_type(column) != SQLITE_INTEGER) return std::unexpected(storage_class_error(column));
  return stmt.column_int64(column);
}

// Stores a good value in `target`; on failure leaves `target` alone and keeps only the first
// error, so that a caller can read on and check once at the end.
template <typename T>
bool take(sqlite::DbResult<T> value, T& target, std::optional<sqlite::DbError>& error) {
  if (!value) {
    if (!error) error = value.error();
    return false;
  }
  target = std::move(*value);
  return true;
}

// Brings the decoders' differing error types, plain strings or objects with to_string(), to the
// provider's error.
template <typename T, typename E>
core::provider::Result<T> decoded(std::expected<T, E> value) {
  if (value) return std::move(*value);
  if constexpr (std::is_same_v<E, std::string>) {
    return std::unexpected(db_err(value.error()));
  } else {
    return std::unexpected(db_err(value.error().to_string()));
  }
}

// The store's own compact text is decoded without the general reader; any
// other text goes to the general reader, so that its errors stay as they are.
template <typename Fast, typename Full>
auto decode(std::string_view text, Fast fast, Full full) -> decltype(decoded(full(text))) {
  if (auto value = fast(text)) return std::move(*value);
  return decoded(full(text));
}

void warn_skipped(const std::string& folder, std::int64_t uid, const std::string& error) {
  logging::warn(kLogTarget, "skipping a cached message that cannot be read",
                {{"folder", folder}, {"uid", uid}, {"error", error}});
}

// Rows read one after another mostly lie in one folder and name the same
// recipients (the user): they share that folder's text and that list.
void share_with_previous(const core::model::Message& previous, core::model::Message& message) {
  if (core::model::identical_addresses(previous.to, message.to)) message.to = previous.to;
  if (previous.row && message.row && previous.row->folder == message.row->folder) {
    message.row->folder = previous.row->folder;
  }
}

}  // namespace

// Counts characters, not bytes: 64 two-byte letters keep 128 bytes, and a text of fewer than 64
// characters stays whole.
void cut_to_header_form(core::model::Message& message) {
  const std::string& text = message.body_text;
  std::size_t end = 0;
  // A lead byte takes the continuation bytes after it along, as substr() does.
  for (int chars = 0; chars < kHeaderPreviewChars && end < text.size(); ++chars) {
    // Bytes below 0xC0, ASCII or a stray continuation byte, count as one character each. For C3 A9
    // the lead byte C3 goes on to the loop below, which takes A9 along.
    if (static_cast<unsigned char>(text[end++]) < 0xC0) continue;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  message.body_text.resize(end);
  message.body_html.reset();
  message.body_deferred = true;
}

sqlite::DbResult<RawRow> RawRow::read(const sqlite::Statement& stmt) {
  RawRow row;
  std::optional<sqlite::DbError> error;
  // In the order of result columns 0 to 6, which the loop below relies on.
  std::string* texts[] = {&row.id,           &row.from_json, &row.to_json,   &row.cc_json, &row.date_rfc3339,
                          &row.subject,      &row.body_text};
  for (int i = 0; i < 7; ++i) take(text_at(stmt, i), *texts[i], error);
  // NULL is a valid value only for this column: it means no HTML body, which stays distinct from
  // an empty one.
  if (stmt.column_type(7) != SQLITE_NULL) {
    std::string html;
    if (take(text_at(stmt, 7), html, error)) row.body_html = std::move(html);
  }
  take(text_at(stmt, 8), row.attachments_json, error);
  take(text_at(stmt, 9), row.display_folder, error);
  std::int64_t trashed = 0, seen = 0;
  take(integer_at(stmt, 10), trashed, error);
  take(integer_at(stmt, 11), seen, error);
  row.is_trashed = trashed != 0;
  row.seen = seen != 0;
  // Folder and UID are taken without a class check; the UID's range is judged in into_message.
  row.folder = stmt.column_text(12);
  row.uid = stmt.column_int64(13);
  // Reports the first bad column in column order: with both cc_json and seen damaged, the error
  // names cc_json.
  if (error) return std::unexpected(std::move(*error));
  return row;
}

// Uses the row up, since its strings are moved into the message. The texts that can fail are
// decoded before anything is moved, and the first failure ends the call.
core::provider::Result<core::model::Message> RawRow::into_message(const core::Uuid& account_id) && {
  namespace jf = core::json_form;
  auto from = decode(from_json, compact_address, jf::email_address_from_text);
  if (!from) return std::unexpected(from.error());
  auto to = decode(to_json, compact_addresses, jf::email_addresses_from_text);
  if (!to) return std::unexpected(to.error());
  auto cc = decode(cc_json, compact_addresses, jf::email_addresses_from_text);
  if (!cc) return std::unexpected(cc.error());
  auto attachments = decode(attachments_json, compact_attachments, attachments_from_json);
  if (!attachments) return std::unexpected(attachments.error());
  auto date = decoded(core::DateTime::parse_rfc3339(date_rfc3339));
  if (!date) return std::unexpected(date.error());

  core::model::Message m;
  m.id = std::move(id);
  m.from = std::move(*from);
  m.to = std::move(*to);
  m.cc = std::move(*cc);
  m.subject = std::move(subject);
  m.body_text = std::move(body_text);
  m.body_html = std::move(body_html);
  m.attachments = std::move(*attachments);
  m.folder = std::move(display_folder);
  m.date = *date;
  m.account_id = account_id;
  m.from_me = false;
  m.is_trashed = is_trashed;
  m.seen = seen;
  // A UID of 0, a negative one or one above 4294967295 does not fail the message; it only leaves
  // it without a row to point back to.
  if (uid > 0 && uid <= std::numeric_limits<std::uint32_t>::max()) {
    m.row = core::model::StoredRow{std::move(folder), static_cast<std::uint32_t>(uid)};
  }
  return m;
}

void append_decoded(const sqlite::Statement& stmt, const core::Uuid& account_id,
                    std::vector<core::model::Message>& messages) {
  auto row = RawRow::read(stmt);
  // The statement still stands on the failed row, so its folder and UID can be read again for the
  // log.
  if (!row) {
    warn_skipped(stmt.column_text(12), stmt.column_int64(13), row.error().message);
    return;
  }
  // Copied beforehand because into_message consumes the row, while the warning below still needs
  // both.
  std::string folder = row->folder;
  std::int64_t uid = row->uid;
  auto message = std::move(*row).into_message(account_id);
  if (!message) {
    warn_skipped(folder, uid, message.error().detail());
    return;
  }
  // The neighbour is the last message that decoded, so skipped rows in between do not stop the
  // sharing.
  if (!messages.empty()) share_with_previous(messages.back(), *message);
  messages.push_back(std::move(*message));
}

}  // namespace vandorelle::providers::imap::store
