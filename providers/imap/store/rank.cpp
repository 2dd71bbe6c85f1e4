#include "providers/imap/store/rank.hpp"

#include <cmath>
#include <vector>

namespace vandorelle::providers::imap::store {
namespace {

constexpr const char* kSizesType = "vandorelle-doc-sizes";

// What bm25 computes once per query.
struct QueryData {
  std::vector<double> idf;   // per phrase
  std::vector<double> freq;  // per phrase, for the current row
  double avgdl = 0;
  const DocSizes* sizes = nullptr;  // only when they describe this index
};

int count_hit(const Fts5ExtensionApi*, Fts5Context*, void* hits) {
  ++*static_cast<sqlite3_int64*>(hits);
  return SQLITE_OK;
}

// The standard BM25 inverse document frequency, kept above zero for phrases
// in more than half of the rows, as the index's bm25 does.
double idf_of(sqlite3_int64 rows, sqlite3_int64 hits) {
  double idf = std::log((rows - hits + 0.5) / (hits + 0.5));
  return idf <= 0.0 ? 1e-6 : idf;
}

int query_data(const Fts5ExtensionApi* api, Fts5Context* fts, const DocSizes* sizes, QueryData*& out) {
  out = static_cast<QueryData*>(api->xGetAuxdata(fts, 0));
  if (out != nullptr) return SQLITE_OK;
  auto data = std::make_unique<QueryData>();
  sqlite3_int64 rows = 0;
  sqlite3_int64 tokens = 0;
  int rc = api->xRowCount(fts, &rows);
  if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
  if (rc != SQLITE_OK) return rc;
  data->avgdl = static_cast<double>(tokens) / static_cast<double>(rows);
  const int phrases = api->xPhraseCount(fts);
  for (int i = 0; i < phrases && rc == SQLITE_OK; ++i) {
    sqlite3_int64 hits = 0;
    rc = api->xQueryPhrase(fts, i, &hits, count_hit);
    data->idf.push_back(idf_of(rows, hits));
  }
  if (rc != SQLITE_OK) return rc;
  data->freq.resize(data->idf.size());
  // Lengths read from another state of the file (another process wrote
  // since) would rank by stale lengths: the totals tell.
  if (sizes != nullptr && static_cast<sqlite3_int64>(sizes->rowids.size()) == rows && sizes->token_total == tokens) {
    data->sizes = sizes;
  }
  out = data.get();
  return api->xSetAuxdata(fts, data.release(), [](void* p) { delete static_cast<QueryData*>(p); });
}

int row_tokens(const Fts5ExtensionApi* api, Fts5Context* fts, const QueryData& data, int& tokens) {
  if (data.sizes != nullptr) {
    if (auto known = data.sizes->of(api->xRowid(fts))) {
      tokens = *known;
      return SQLITE_OK;
    }
  }
  return api->xColumnSize(fts, -1, &tokens);
}

int phrase_frequencies(const Fts5ExtensionApi* api, Fts5Context* fts, QueryData& data) {
  std::fill(data.freq.begin(), data.freq.end(), 0.0);
  int instances = 0;
  int rc = api->xInstCount(fts, &instances);
  for (int i = 0; i < instances && rc == SQLITE_OK; ++i) {
    int phrase = 0, column = 0, offset = 0;
    rc = api->xInst(fts, i, &phrase, &column, &offset);
    if (rc == SQLITE_OK) data.freq[static_cast<std::size_t>(phrase)] += 1.0;
  }
  return rc;
}

// The same arithmetic, in the same order, as the index's bm25 with every
// column weighing 1, so scores and ties come out identical.
double score_of(const QueryData& data, double length) {
  const double k1 = 1.2;
  const double b = 0.75;
  double score = 0.0;
  for (std::size_t i = 0; i < data.idf.size(); ++i) {
    double f = data.freq[i];
    score += data.idf[i] * ((f * (k1 + 1.0)) / (f + k1 * (1 - b + b * length / data.avgdl)));
  }
  return -1.0 * score;
}

void sized_bm25(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int argc,
                sqlite3_value** argv) {
  const auto* sizes = argc > 0 ? static_cast<const DocSizes*>(sqlite3_value_pointer(argv[0], kSizesType)) : nullptr;
  QueryData* data = nullptr;
  int tokens = 0;
  int rc = query_data(api, fts, sizes, data);
  if (rc == SQLITE_OK) rc = phrase_frequencies(api, fts, *data);
  if (rc == SQLITE_OK) rc = row_tokens(api, fts, *data, tokens);
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(ctx, rc);
    return;
  }
  sqlite3_result_double(ctx, score_of(*data, static_cast<double>(tokens)));
}

}  // namespace

sqlite::DbStatus register_ranking(sqlite::Connection& db) {
  auto api = db.fts5();
  if (!api) return std::unexpected(api.error());
  int rc = (*api)->xCreateFunction(*api, kRankFunction, nullptr, sized_bm25, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(sqlite::DbError{rc, "cannot register the ranking function"});
  return {};
}

sqlite::DbStatus bind_doc_sizes(sqlite::Statement& stmt, int index, const DocSizes* sizes) {
  // Read back as const: the function never changes them.
  return stmt.bind_pointer(index, const_cast<DocSizes*>(sizes), kSizesType);
}

}  // namespace vandorelle::providers::imap::store
