// The ids-only search finds the same messages as the ranked search.

#include <set>

#include "store_fixture.hpp"

namespace vandorelle::providers::imap::store::testing {
namespace {

// Runs one set of queries through the ids-only search and the ranked search and compares the ids
// found. One message is stored in two folders, so an id that came back once per row would be
// noticed.
class MatchingIdsTest : public StoreTest {
 protected:
  ImapStore store_ = open_store();
};

TEST_F(MatchingIdsTest, SameHitsAsTheRankedSearchEachIdOnce) {
  Message billing = message("<bill@x>", "Your invoice", "the budget is attached");
  billing.from = {"billing@shop.example", "Shop Billing"};
  Message report = message("<rep@x>", "Budget report", "numbers");
  Message other = message("<other@x>", "Lunch", "no numbers here");
  other.to = {{"budget@team.example", std::nullopt}};
  std::vector<UidMessage> inbox = {{1, billing}, {2, report}, {3, other}};
  std::vector<UidMessage> archive = {{7, billing}};
  ASSERT_TRUE(store_.upsert_rows("INBOX", inbox, false));
  ASSERT_TRUE(store_.upsert_rows("Archive", archive, false));

  // Besides whole words, the queries cover field prefixes, word beginnings, no hit, blank text and
  // unbalanced query syntax, which must still succeed.
  for (const char* text : {"budget", "from:billing", "to:budget", "numb", "invo budget", "nothing", "  ", "\"("}) {
    auto ids = store_.matching_ids(text);
    ASSERT_TRUE(ids) << text;
    // The multiset keeps repeats, while the ranked ids pass through a set first, so a duplicate
    // from matching_ids fails the comparison.
    std::multiset<std::string> got(ids->begin(), ids->end());
    auto ranked = search_ids(store_, text);
    std::set<std::string> expected(ranked.begin(), ranked.end());
    EXPECT_EQ(got, std::multiset<std::string>(expected.begin(), expected.end())) << text;
  }
}

}  // namespace
}  // namespace vandorelle::providers::imap::store::testing
