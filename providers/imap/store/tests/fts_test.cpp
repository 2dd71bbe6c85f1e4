// What a row contributes to the full-text index.

#include "providers/imap/store/fts.hpp"
#include "store_fixture.hpp"

namespace vandorelle::providers::imap::store::testing {
namespace {

// Pins down the text that addresses, HTML and message bodies give to the index, then checks that
// index entries can be taken out and put back. The first three tests call plain functions and need
// no store. The later ones write rows through a store and change their entries over a second
// connection to the same file.
TEST(AddressText, DisplayNamePresentAbsentOrEmpty) {
  EXPECT_EQ(address_text({"a@x.org", "Ann"}), "Ann <a@x.org>");
  EXPECT_EQ(address_text({"a@x.org", std::nullopt}), "a@x.org");
  // An empty name still counts as present, so the brackets and the leading space stay.
  EXPECT_EQ(address_text({"a@x.org", ""}), " <a@x.org>");
}

TEST(HtmlIndexText, Cases) {
  struct Case {
    const char* html;
    const char* text;
  };
  const Case cases[] = {
      {"<p>Hi</p>", " Hi "},
      {"a<SCRIPT>x()</SCRIPT>b", "ab"},
      {"a<style>p{}</style >b", "ab"},
      {"a<script>never closed", "a"},
      {"a<script>x</script", "a"},
      {"a<scripts>x</scripts>b", "ab"},
      {"a<stylesheet>x</style>b", "ab"},
      {"1 > 0", "1 > 0"},
      {"keep <unclosed tag", "keep "},
      {"&amp;  two\nlines", "&amp;  two\nlines"},
      {"\xC4\xB0stanbul<script>x</script>!", "\xC4\xB0stanbul!"},
  };
  for (const Case& c : cases) EXPECT_EQ(html_index_text(c.html), c.text) << c.html;
}

TEST(FtsValuesBuild, BodyChoiceAndAddresses) {
  EmailAddress from{"f@x.org", "Fay"};
  std::vector<EmailAddress> to = {{"t1@x.org", std::nullopt}, {"t2@x.org", "Tom"}};
  auto v = FtsValues::build("Subj", "  plain  ", std::string("<b>html</b>"), from, to);
  EXPECT_EQ(v.subject, "Subj");
  EXPECT_EQ(v.body, "  plain  ");
  EXPECT_EQ(v.from_text, "Fay <f@x.org>");
  EXPECT_EQ(v.to_text, "t1@x.org Tom <t2@x.org>");

  // E2 80 83 is an em space: Unicode whitespace counts as blank too, so the HTML is used instead.
  EXPECT_EQ(FtsValues::build("", " \n\xE2\x80\x83", std::string("<p>Hi</p>"), from, {}).body, " Hi ");
  // Blank text without HTML gives an empty body, not the spaces.
  EXPECT_EQ(FtsValues::build("", "   ", std::nullopt, from, {}).body, "");
  EXPECT_EQ(FtsValues::build("", "", std::nullopt, from, {}).to_text, "");
}

class FtsApplyTest : public StoreTest {};

TEST_F(FtsApplyTest, RemovingAndAddingAgainChangesNoResult) {
  auto store = open_store();
  // The plain body is a single space, so "gazpacho" can be found only through the HTML.
  Message html_only = message("<h@x>", "newsletter", " ");
  html_only.body_html = "<div>gazpacho</div>";
  std::vector<UidMessage> rows = {{1, message("<a@x>", "budget", "numbers inside")}, {2, html_only}};
  ASSERT_TRUE(store.upsert_rows("INBOX", rows, false));
  auto before = search_ids(store, "gazpacho");
  ASSERT_EQ(before, std::vector<std::string>{"<h@x>"});

  auto db = raw();
  auto tx = sqlite::Transaction::begin(db).value();
  // The removal and the addition use the same condition inside one transaction, so no other
  // connection sees the rows without their entries.
  ASSERT_TRUE(fts_apply_where(db, "folder = ?1", {"INBOX"}, true));
  ASSERT_TRUE(fts_apply_where(db, "folder = ?1", {"INBOX"}, false));
  ASSERT_TRUE(tx.commit());
  const std::pair<const char*, std::size_t> expected[] = {
      {"gazpacho", 1}, {"budget", 1}, {"numbers", 1}, {"alice", 2}, {"bob", 2}};
  for (const auto& [word, hits] : expected) EXPECT_EQ(search_ids(store, word).size(), hits) << word;
  // A removal that left stale tokens would show in the index's own totals.
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages_fts WHERE messages_fts MATCH 'gazpacho'"), 1);
}

TEST_F(FtsApplyTest, WrongParameterCountIsAnError) {
  auto store = open_store();
  auto db = raw();
  // The condition has two placeholders but gets one value; this must come back as an error instead
  // of matching against an unbound parameter.
  auto result = fts_apply_where(db, "folder = ?1 AND uid = ?2", {"INBOX"}, true);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().detail().starts_with("imap store: "));
}

}  // namespace
}  // namespace vandorelle::providers::imap::store::testing
