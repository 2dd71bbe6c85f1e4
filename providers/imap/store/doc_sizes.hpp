#pragma once
// The length in tokens of every full-text index entry, read once and kept
// while the index is unchanged. Ranking a search weighs each hit by its
// length, and the index looks each one up with a statement of its own: a
// microsecond per hit, most of the time a search with thousands of hits
// takes. Held in memory it costs a binary search.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "providers/imap/store/sqlite.hpp"

namespace vandorelle::providers::imap::store {

struct DocSizes {
  std::vector<std::int64_t> rowids;  // ascending
  std::vector<std::int32_t> tokens;  // of the same entry, all columns together
  std::int64_t token_total = 0;

  std::optional<std::int32_t> of(std::int64_t rowid) const;
};

// Reads the index's own record of entry lengths in one pass, in the caller's
// transaction. An entry that does not decode fails the read.
sqlite::DbResult<std::shared_ptr<const DocSizes>> read_doc_sizes(sqlite::Connection& db);

// The lengths of one file, shared by the stores of the process that open it.
// They are valid for as long as no write of the process has begun since they
// were read (`writes` counts them); what another process wrote is caught by
// the ranking, which checks the index's row and token totals.
class DocSizeCache {
 public:
  std::shared_ptr<const DocSizes> get(std::uint64_t writes) const;
  void put(std::uint64_t writes, std::shared_ptr<const DocSizes> sizes);

 private:
  mutable std::mutex mutex_;
  std::uint64_t writes_ = 0;
  std::shared_ptr<const DocSizes> sizes_;
};

}  // namespace vandorelle::providers::imap::store
