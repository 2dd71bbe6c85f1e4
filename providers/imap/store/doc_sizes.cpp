#include "providers/imap/store/doc_sizes.hpp"

#include <algorithm>
#include <limits>
#include <span>

namespace vandorelle::providers::imap::store {
namespace {

// SQLite's variable-length integer: seven bits a byte, high bit set on all
// but the last, and a ninth byte of eight bits. Advances `at`; none when the
// bytes end first.
std::optional<std::uint64_t> varint(std::span<const std::uint8_t> bytes, std::size_t& at) {
  std::uint64_t value = 0;
  for (int n = 0; n < 9 && at < bytes.size(); ++n) {
    std::uint8_t byte = bytes[at++];
    if (n == 8) return (value << 8) | byte;
    value = (value << 7) | (byte & 0x7f);
    if ((byte & 0x80) == 0) return value;
  }
  return std::nullopt;
}

// One entry's lengths, one per indexed column, summed; none when they do not
// decode or do not fit the index's own 32-bit counts.
std::optional<std::int32_t> entry_tokens(std::span<const std::uint8_t> blob) {
  constexpr std::uint64_t kMost = std::numeric_limits<std::int32_t>::max();
  std::uint64_t sum = 0;
  for (std::size_t at = 0; at < blob.size();) {
    auto column = varint(blob, at);
    if (!column || *column > kMost - sum) return std::nullopt;
    sum += *column;
  }
  return static_cast<std::int32_t>(sum);
}

}  // namespace

std::optional<std::int32_t> DocSizes::of(std::int64_t rowid) const {
  auto it = std::ranges::lower_bound(rowids, rowid);
  if (it == rowids.end() || *it != rowid) return std::nullopt;
  return tokens[static_cast<std::size_t>(it - rowids.begin())];
}

sqlite::DbResult<std::shared_ptr<const DocSizes>> read_doc_sizes(sqlite::Connection& db) {
  auto stmt = db.prepare("SELECT id, sz FROM messages_fts_docsize ORDER BY id");
  if (!stmt) return std::unexpected(stmt.error());
  auto sizes = std::make_shared<DocSizes>();
  bool damaged = false;
  auto status = sqlite::for_each_row(*stmt, [&](const sqlite::Statement& row) {
    auto tokens = entry_tokens(row.column_blob(1));
    if (!tokens) {
      damaged = true;
      return;
    }
    sizes->rowids.push_back(row.column_int64(0));
    sizes->tokens.push_back(*tokens);
    sizes->token_total += *tokens;
  });
  if (!status) return std::unexpected(status.error());
  if (damaged) return std::unexpected(sqlite::DbError{SQLITE_CORRUPT, "undecodable index entry length"});
  return sizes;
}

std::shared_ptr<const DocSizes> DocSizeCache::get(std::uint64_t writes) const {
  std::lock_guard lock(mutex_);
  return writes == writes_ ? sizes_ : nullptr;
}

void DocSizeCache::put(std::uint64_t writes, std::shared_ptr<const DocSizes> sizes) {
  std::lock_guard lock(mutex_);
  writes_ = writes;
  sizes_ = std::move(sizes);
}

}  // namespace vandorelle::providers::imap::store
