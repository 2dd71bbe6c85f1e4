#pragma once
// The search's ranking function: the index's own bm25, computed the same way
// to the last bit, with each hit's length taken from the lengths held in
// memory when they describe the index, and from the index otherwise.
//
//   ORDER BY sized_bm25(messages_fts, ?N)
//
// where ?N is bound with `bind_doc_sizes` (or left NULL).

#include "providers/imap/store/doc_sizes.hpp"
#include "providers/imap/store/sqlite.hpp"

namespace vandorelle::providers::imap::store {

inline constexpr char kRankFunction[] = "sized_bm25";

// Registers the function on a connection.
sqlite::DbStatus register_ranking(sqlite::Connection& db);

sqlite::DbStatus bind_doc_sizes(sqlite::Statement& stmt, int index, const DocSizes* sizes);

}  // namespace vandorelle::providers::imap::store
