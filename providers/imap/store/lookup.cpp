// Finding a message's folder and UID by its id, and its seen flag.

#include <fmt/format.h>

#include <limits>

#include "providers/imap/store/imap_store.hpp"

namespace vandorelle::providers::imap::store {
namespace {

// SQLite hands back signed 64-bit integers, so a stored UID is checked before it is narrowed:
// 4294967295 passes, while 4294967296 would wrap to 0 and is an error instead. Zero is let
// through.
Result<std::uint32_t> checked_uid(std::int64_t value) {
  if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(db_err(fmt::format("stored UID {} is out of range", value)));
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

// Stops at the first row found, as one id can have rows in several folders.
Result<bool> ImapStore::contains_message_id(std::string_view id) {
  auto rows = sqlite::integer_column(db_, "SELECT 1 FROM messages WHERE id = ?1 LIMIT 1", {id});
  if (!rows) return std::unexpected(db_err(rows.error()));
  return !rows->empty();
}

Result<std::optional<core::model::StoredRow>> ImapStore::locate(std::string_view id) {
  using Location = std::optional<StoredRow>;
  // A header-only row first: rows of one id may be different messages (an id
  // hashed from identical headers), each fetched for itself.
  auto stmt = db_.prepare("SELECT folder, uid FROM messages WHERE id = ?1 ORDER BY body_fetched LIMIT 1", {id});
  if (!stmt) return std::unexpected(db_err(stmt.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(db_err(row.error()));
  // No row is a success with an empty value, which callers can tell from a database error.
  if (!*row) return Location{};
  auto uid = checked_uid(stmt->column_int64(1));
  if (!uid) return std::unexpected(uid.error());
  return Location{StoredRow{stmt->column_text(0), *uid}};
}

// Collects the rows of this id, in whichever folder, whose body is not fetched yet; none gives an
// empty list.
Result<std::vector<core::model::StoredRow>> ImapStore::header_only_rows(std::string_view id) {
  auto stmt = db_.prepare("SELECT folder, uid FROM messages WHERE id = ?1 AND body_fetched = 0", {id});
  if (!stmt) return std::unexpected(db_err(stmt.error()));
  std::vector<StoredRow> rows;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(db_err(row.error()));
    if (!*row) return rows;
    auto uid = checked_uid(stmt->column_int64(1));
    // One UID out of range fails the whole call, and the rows gathered so far are dropped.
    if (!uid) return std::unexpected(uid.error());
    rows.push_back({stmt->column_text(0), *uid});
  }
}

// Looks within one folder only, unlike locate. Should several rows match, the first one returned
// decides.
Result<std::optional<std::uint32_t>> ImapStore::uid_for(std::string_view folder, std::string_view id) {
  auto uids = sqlite::integer_column(db_, "SELECT uid FROM messages WHERE folder = ?1 AND id = ?2", {folder, id});
  if (!uids) return std::unexpected(db_err(uids.error()));
  if (uids->empty()) return std::optional<std::uint32_t>{};
  auto uid = checked_uid(uids->front());
  if (!uid) return std::unexpected(uid.error());
  return std::optional<std::uint32_t>{*uid};
}

// Matches by id alone, so copies of the message in other folders change with it. The flag is bound
// as the integer 0 or 1, the storage class RawRow::read accepts for this column.
Status ImapStore::set_seen(std::string_view id, bool seen) {
  return write_statement("UPDATE messages SET seen = ?2 WHERE id = ?1", {id, std::int64_t{seen}});
}

}  // namespace vandorelle::providers::imap::store
