// Search text to MATCH expression, and ranked search over real rows.

#include "providers/imap/store/search_expr.hpp"
#include "store_fixture.hpp"

namespace vandorelle::providers::imap::store::testing {
namespace {

// Checks how typed search text becomes a full-text match expression, then how such text behaves
// against stored messages. The table compares exact expressions from fts_match_expr without a
// database; the fixture after it stores three small messages and searches them through the store,
// where ranking, filters and prefixes show in the ids returned.
TEST(FtsMatchExpr, Cases) {
  struct Case {
    const char* text;
    std::optional<std::string> expr;
  };
  // The star marks the last word typed, not the last one kept: "budget from:" drops the empty
  // filter and leaves budget without a star. Only a known field name before the first colon is a
  // filter, so "cc:sales" stays one word and "subject:a:b" looks for "a:b". Quotes inside a word
  // are doubled.
  const Case cases[] = {
      {"", std::nullopt},
      {" \t\n\xE2\x80\x83 ", std::nullopt},
      {"from:", std::nullopt},
      {"budget", R"("budget"*)"},
      {"  budget \xC2\xA0 report ", R"("budget" "report"*)"},
      {"from:billing budget report", R"(from_text : "billing" "budget" "report"*)"},
      {"from: budget", R"("budget"*)"},
      {"budget from:", R"("budget")"},
      {"FROM:billing", R"(from_text : "billing"*)"},
      {"From:billing to:ann subject:hi body:x", R"(from_text : "billing" to_text : "ann" subject : "hi" body : "x"*)"},
      {"froms:billing", R"("froms:billing"*)"},
      {"cc:sales", R"("cc:sales"*)"},
      {":x", R"(":x"*)"},
      {"subject:a:b", R"(subject : "a:b"*)"},
      {R"(say"hi" subject:"q")", R"("say""hi""" subject : """q"""*)"},
  };
  for (const Case& c : cases) EXPECT_EQ(fts_match_expr(c.text), c.expr) << c.text;
}

class SearchTest : public StoreTest {
 protected:
  // The word budget occurs once in the first body, five times in the second message and only in
  // the recipient address of the third, so a plain search finds all three and the second should
  // lead.
  void SetUp() override {
    Message billing = message("<bill@x>", "Your invoice", "the budget is attached");
    billing.from = {"billing@shop.example", "Shop Billing"};
    Message report = message("<rep@x>", "Budget report budget", "budget budget budget numbers");
    Message other = message("<other@x>", "Lunch", "no numbers here");
    other.to = {{"budget@team.example", std::nullopt}};
    std::vector<UidMessage> rows = {{1, billing}, {2, report}, {3, other}};
    ASSERT_TRUE(store_.upsert_rows("INBOX", rows, false));
  }
  ImapStore store_ = open_store();
};

TEST_F(SearchTest, RankedBestFirst) {
  auto ids = search_ids(store_, "budget");
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids.front(), "<rep@x>");
}

TEST_F(SearchTest, FieldFiltersAndPrefix) {
  EXPECT_EQ(search_ids(store_, "from:billing"), std::vector<std::string>{"<bill@x>"});
  EXPECT_EQ(search_ids(store_, "subject:budget"), std::vector<std::string>{"<rep@x>"});
  EXPECT_EQ(search_ids(store_, "to:budget"), std::vector<std::string>{"<other@x>"});
  // A filter binds only its own word; budget is matched here in the body.
  EXPECT_EQ(search_ids(store_, "from:billing budget"), std::vector<std::string>{"<bill@x>"});
  EXPECT_EQ(search_ids(store_, "invo"), std::vector<std::string>{"<bill@x>"});
  EXPECT_TRUE(search_ids(store_, "invo budget").empty());  // only the last term is a prefix
  EXPECT_EQ(search_ids(store_, "numb").size(), 2u);
}

TEST_F(SearchTest, DiacriticsAndQuotesAreHarmless) {
  EXPECT_EQ(search_ids(store_, "LÜNCH"), std::vector<std::string>{"<other@x>"});
  // Each text holds characters with a meaning in match syntax. Only success is checked, as some of
  // them may well find nothing.
  for (const char* text : {"\"", "a\" OR \"b", "NEAR(x y)", "budget*", "-", "^budget", "subject:\"", "("}) {
    EXPECT_TRUE(store_.search_messages(account_, text)) << text;
  }
  EXPECT_TRUE(store_.search_messages(account_, "   ").value().empty());
}

TEST_F(SearchTest, MessageInTwoFoldersMatchesTwice) {
  // The id is already stored in INBOX; results are per row, so it is listed once for each folder.
  std::vector<UidMessage> rows = {{5, message("<bill@x>", "Your invoice", "the budget is attached")}};
  ASSERT_TRUE(store_.upsert_rows("Archive", rows, false));
  EXPECT_EQ(search_ids(store_, "invoice"), (std::vector<std::string>{"<bill@x>", "<bill@x>"}));
}

}  // namespace
}  // namespace vandorelle::providers::imap::store::testing
