// The ranked search on a generated corpus gives the same ids in the same
// order as ranking whole joined rows did, with and without a limit; the
// ids-only search gives the same ids as a set, whether it looks each hit up
// or reads the id index whole.

#include <fmt/format.h>

#include <functional>
#include <random>
#include <set>

#include "providers/imap/store/fts.hpp"
#include "providers/imap/store/search_expr.hpp"
#include "store_fixture.hpp"

namespace vandorelle::providers::imap::store::testing {
namespace {

// Ranking the joined rows, bodies and all: the way the store used to search.
constexpr const char* kRowRankedSql =
    "SELECT m.id FROM messages_fts f JOIN messages m ON m.rowid = f.rowid\n"
    " WHERE messages_fts MATCH ?1 ORDER BY bm25(messages_fts)";

class SearchCorpusTest : public StoreTest {
 protected:
  // Words drawn with weight 1/rank, so a few are in most messages and most
  // in few; every seventh body repeats an earlier one so that scores tie.
  void SetUp() override {
    std::mt19937 rng(7);
    std::vector<double> weights;
    for (int r = 0; r < 400; ++r) {
      words_.push_back(fmt::format("w{}x{}", r, (r * 7919) % 1000));
      weights.push_back(1.0 / (r + 1));
    }
    std::discrete_distribution<int> zipf(weights.begin(), weights.end());
    std::vector<UidMessage>& rows = rows_;
    std::vector<std::string> bodies;
    for (int i = 0; i < 1500; ++i) {
      std::string body;
      if (i % 7 == 6) {
        body = bodies[static_cast<std::size_t>(i / 2)];
      } else {
        for (int n = 20 + i % 60; n > 0; --n) body += words_[static_cast<std::size_t>(zipf(rng))] + " ";
      }
      bodies.push_back(body);
      Message m = message(fmt::format("<{}@corpus>", i), words_[static_cast<std::size_t>(zipf(rng))] + " notes", body);
      m.from = {fmt::format("{}@senders.example", words_[static_cast<std::size_t>(i % 40)]), "Sender"};
      rows.emplace_back(static_cast<std::uint32_t>(i + 1), std::move(m));
    }
    ASSERT_TRUE(store_.upsert_rows("INBOX", rows, false));
  }

  std::vector<std::string> row_ranked(std::string_view text) const {
    auto expr = fts_match_expr(text);
    if (!expr) return {};
    auto db = raw();
    return sqlite::text_column(db, kRowRankedSql, {std::string_view(*expr)}).value();
  }

  std::vector<std::string> top_ids(std::string_view text, std::size_t limit) {
    std::vector<std::string> ids;
    auto found = store_.search_messages(account_, text, limit).value();
    for (const Message& m : found) ids.push_back(m.id);
    return ids;
  }

  std::vector<std::string> queries() const {
    return {words_[0],  words_[1],  words_[30], words_[399],          words_[2] + " " + words_[9],
            "w1",       "w3x",      "from:" + words_[3], "subject:" + words_[0], "subject:notes",
            "absent"};
  }

  std::vector<std::string> words_;
  std::vector<UidMessage> rows_;
  ImapStore store_ = open_store();
};

TEST_F(SearchCorpusTest, SameIdsInTheSameOrder) {
  for (const std::string& q : queries()) {
    std::vector<std::string> expected = row_ranked(q);
    EXPECT_EQ(search_ids(store_, q), expected) << q;
    expected.resize(std::min<std::size_t>(expected.size(), 50));
    EXPECT_EQ(top_ids(q, 50), expected) << q;
    std::vector<std::string> ids = store_.matching_ids(q).value();
    std::set<std::string> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size()) << q;
    auto all = row_ranked(q);
    EXPECT_EQ(unique, std::set<std::string>(all.begin(), all.end())) << q;
  }
}

// How the index merges its segments changes no search: the corpus written
// in many small commits, under the store's merge setting and under the
// index's default, finds the same ids in the same order as written at once.
TEST_F(SearchCorpusTest, MergeSettingChangesNoResult) {
  for (int merge : {4, 16}) {
    const auto path = dir_.path() / fmt::format("merge-{}.sqlite", merge);
    auto store = ImapStore::open_resolved(path).value();
    auto db = sqlite::Connection::open(path).value();
    ASSERT_TRUE(db.execute("INSERT INTO messages_fts(messages_fts, rank) VALUES('automerge', ?1)", {std::int64_t{merge}}));
    for (std::size_t at = 0; at < rows_.size(); at += 10) {
      auto chunk = std::span<const UidMessage>(rows_).subspan(at, std::min<std::size_t>(10, rows_.size() - at));
      ASSERT_TRUE(store.upsert_rows("INBOX", chunk, false));
    }
    for (const std::string& q : queries()) EXPECT_EQ(search_ids(store, q), search_ids(store_, q)) << merge << " " << q;
  }
}

// The ranking keeps each entry's length in memory between searches; a row
// that grows longer (same hits, many more words) must rank by its new length
// whether this process or another one wrote it.
TEST_F(SearchCorpusTest, RankingFollowsChangedLengths) {
  const std::string query = words_[5];
  auto lengthen_here = [&](const Message& top, const std::string& body) {
    auto other = open_store();
    ASSERT_TRUE(other.mark_body_fetched(top.id, message(top.id, top.subject, body)));
  };
  auto lengthen_elsewhere = [&](const Message& top, const std::string& body) {
    auto db = raw();
    auto rowid = sqlite::integer_column(db, "SELECT rowid FROM messages WHERE id = ?1", {std::string_view(top.id)});
    ASSERT_TRUE(fts_apply_where(db, "rowid = ?1", {rowid.value().at(0)}, true));
    ASSERT_TRUE(db.execute("UPDATE messages SET body_text = ?2 WHERE rowid = ?1",
                           {rowid.value().at(0), std::string_view(body)}));
    ASSERT_TRUE(fts_apply_where(db, "rowid = ?1", {rowid.value().at(0)}, false));
  };
  using Lengthen = std::function<void(const Message&, const std::string&)>;
  for (const Lengthen& lengthen : {Lengthen(lengthen_here), Lengthen(lengthen_elsewhere)}) {
    auto before = store_.search_messages(account_, query, 10).value();
    ASSERT_FALSE(before.empty());
    std::string body = before.front().body_text;
    for (int n = 0; n < 400; ++n) body += " " + words_[399];
    lengthen(before.front(), body);
    auto expected = row_ranked(query);
    expected.resize(10);
    EXPECT_NE(expected.front(), before.front().id);
    EXPECT_EQ(top_ids(query, 10), expected);
  }
}

}  // namespace
}  // namespace vandorelle::providers::imap::store::testing
