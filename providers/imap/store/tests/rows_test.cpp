// Writing message rows and reading them back.

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "store_fixture.hpp"

namespace vandorelle::providers::imap::store::testing {
namespace {

// Writes rows through the store and reads them back, both through the store's own readers and,
// where the stored text or the index itself matters, through raw SQL on the same database. Tests
// write with upsert, which expects success, or call the store directly when a failure, a folder
// state or prepared rows are the subject. Searches stand beside plain reads because a row and its
// index entry have to be written and replaced together, and a stale entry would not show in the
// row alone.
class RowsTest : public StoreTest {
 protected:
  ImapStore store_ = open_store();

  // The assertion returns from this helper only, so after a failed write the calling test carries
  // on and its later expectations are likely to fail as well.
  void upsert(std::string_view folder, std::vector<UidMessage> rows, bool body_fetched = false) {
    ASSERT_TRUE(store_.upsert_rows(folder, rows, body_fetched));
  }
  // SQL cannot bind a column name, so it is spliced into the text while the uid is bound. The
  // lookup ignores the folder: a test using it needs the uid to be unique in the whole table, and
  // at(0) throws if no row has it.
  std::string column(const char* column_name, std::uint32_t uid) const {
    auto db = raw();
    return sqlite::text_column(db, std::string("SELECT ") + column_name + " FROM messages WHERE uid = ?1",
                               {std::int64_t{uid}})
        .value()
        .at(0);
  }
};

TEST_F(RowsTest, RoundTripKeepsEveryField) {
  Message m = message("<full@x>", "Quarterly report", "plain body");
  // An empty display name and an absent one are different values and must stay so: the reads below
  // expect "" for the first cc entry and no name at all for the to entry.
  m.cc = {EmailAddress{"carol@example.com", ""}, EmailAddress{"dave@example.com", std::nullopt}};
  m.body_html = "<p>html body</p>";
  m.attachments = {Attachment{"report.pdf", "application/pdf", 123456}, Attachment{"a \"b\".txt", "text/plain", 0}};
  m.folder = "Archive";
  // The fraction and the offset both have to survive as text. +02:00 is 7200 seconds, and the
  // stored string is expected to be this one, not a form converted to UTC.
  m.date = at("2026-03-01T09:30:00.25+02:00");
  m.is_trashed = true;
  m.seen = false;
  // Set to true although the read below expects false: this flag is not carried through the row.
  m.from_me = true;
  upsert("INBOX.Archive", {{42, m}});

  auto loaded = store_.all_messages(account_).value();
  ASSERT_EQ(loaded.size(), 1u);
  const Message& r = loaded[0];
  EXPECT_EQ(r.id, m.id);
  EXPECT_EQ(r.from.address, "alice@example.org");
  EXPECT_EQ(r.from.display_name, "Alice Example");
  EXPECT_EQ(r.to.at(0).display_name, std::nullopt);
  EXPECT_EQ(r.cc.at(0).display_name, "");
  EXPECT_EQ(r.cc.size(), 2u);
  EXPECT_EQ(r.subject, m.subject);
  EXPECT_EQ(r.body_text, m.body_text);
  EXPECT_EQ(r.body_html, m.body_html);
  EXPECT_EQ(r.attachments, m.attachments);
  EXPECT_EQ(r.folder, "Archive");  // the display folder, not the server folder
  EXPECT_EQ(r.date, m.date);
  // Checked apart from the date, so the offset is pinned even if two dates compare equal by their
  // instant alone.
  EXPECT_EQ(r.date.offset_seconds, 7200);
  EXPECT_EQ(r.account_id, account_);
  EXPECT_FALSE(r.from_me);
  EXPECT_TRUE(r.is_trashed);
  EXPECT_FALSE(r.seen);
  EXPECT_EQ(column("date_rfc3339", 42), "2026-03-01T09:30:00.25+02:00");
  EXPECT_EQ(column("folder", 42), "INBOX.Archive");
}

TEST_F(RowsTest, StoredForms) {
  Message m = message("<forms@x>", "s", "b", "2026-03-01T09:30:00Z");
  m.from.display_name = std::nullopt;
  upsert("INBOX", {{1, m}});
  EXPECT_EQ(column("date_rfc3339", 1), "2026-03-01T09:30:00Z");
  // An absent name is written as an explicit null, not by leaving the key out. The absent HTML
  // body, in contrast, becomes an SQL NULL in its own column.
  EXPECT_EQ(column("from_json", 1), R"({"address":"alice@example.org","display_name":null})");
  EXPECT_EQ(column("attachments_json", 1), "[]");
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE body_html IS NULL"), 1);
  auto r = store_.all_messages(account_).value().at(0);
  EXPECT_EQ(r.body_html, std::nullopt);
  EXPECT_TRUE(r.attachments.empty());
}

TEST_F(RowsTest, ReaderAcceptsOtherWriterForms) {
  upsert("INBOX", {{1, message("<forms@x>", "s")}});
  // The table holds one row, so the update needs no WHERE. It covers a sender without a
  // display_name key, an attachment given as an array in the order name, type, size, and one given
  // as an object with its keys in another order and an unknown key "x" to be ignored.
  raw().execute("UPDATE messages SET from_json = ?1, attachments_json = ?2",
                {R"({"address":"a@x"})", R"([["f.txt","text/plain",3],{"size":4,"x":1,"content_type":"t/p","filename":"g"}])"})
      .value();
  auto r = store_.all_messages(account_).value().at(0);
  EXPECT_EQ(r.from.display_name, std::nullopt);
  EXPECT_EQ(r.attachments, (std::vector<Attachment>{{"f.txt", "text/plain", 3}, {"g", "t/p", 4}}));
}

TEST_F(RowsTest, ReadRowsInARowShareTheirFolderTextAndIdenticalRecipientLists) {
  struct Row {
    const char* folder;
    std::vector<EmailAddress> to;
  };
  const Row rows[] = {
      {"INBOX", {{"me@example.org", "Me"}}},
      {"INBOX", {{"me@example.org", "Me"}}},
      {"INBOX", {{"ME@example.org", "Me"}}},  // equal as an address, but not the same text
      {"Archive", {{"ME@example.org", "Me"}}},
      {"Archive", {{"ME@example.org", "me"}}},
      {"Archive", {}},
      {"Archive", {}},
  };
  std::uint32_t uid = 0;
  for (const Row& row : rows) {
    Message m = message(fmt::format("<r{}@x>", uid), "s");
    m.to = row.to;
    // The id is formatted before uid is raised, so <r0@x> is stored under uid 1. The loops below
    // pair read[i] with rows[i], which relies on both readers returning the rows in the order
    // written.
    upsert(row.folder, {{++uid, m}});
  }
  for (const auto& read : {store_.message_headers(account_).value(), store_.all_messages(account_).value()}) {
    ASSERT_EQ(read.size(), std::size(rows));
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_TRUE(core::model::identical_addresses(read[i].to, rows[i].to)) << i;
      ASSERT_TRUE(read[i].row);
      EXPECT_EQ(read[i].row->folder, rows[i].folder) << i;
      if (i == 0) continue;
      // Row 1 repeats row 0 and row 3 repeats row 2 across a folder change, so both share. Rows 2
      // and 4 differ from their predecessor only in letter case and must not. Row 6 follows
      // another empty list, and that does not count as sharing either.
      EXPECT_EQ(read[i].to.shares_with(read[i - 1].to), i == 1 || i == 3) << i;
      // The folder text changes once, from INBOX to Archive at row 3; each other row reuses the
      // text of the row before it.
      EXPECT_EQ(read[i].row->folder.shares_with(read[i - 1].row->folder), i != 3) << i;
    }
  }
}

TEST_F(RowsTest, ReplacingARowReplacesItsIndexEntry) {
  upsert("INBOX", {{7, message("<old@x>", "zeppelin")}});
  ASSERT_TRUE(store_.mark_body_fetched("<old@x>", message("<old@x>", "zeppelin", "fetched")));
  upsert("INBOX", {{7, message("<new@x>", "hovercraft", "")}});
  EXPECT_TRUE(search_ids(store_, "zeppelin").empty());
  EXPECT_EQ(search_ids(store_, "hovercraft"), std::vector<std::string>{"<new@x>"});
  // The query yields the flag itself, not a number of rows. The replacement was written with
  // body_fetched false, so the mark set on the old message must not carry over to the new one.
  EXPECT_EQ(count("SELECT body_fetched FROM messages"), 0);
  EXPECT_EQ(column("body_text", 7), "");
}

TEST_F(RowsTest, SameUidTwiceInOneCallKeepsTheSecond) {
  // Within a folder the uid names the row, so the second message takes the place of the first
  // although their ids differ.
  upsert("INBOX", {{3, message("<a@x>", "alpha")}, {3, message("<b@x>", "bravo")}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 1);
  EXPECT_TRUE(search_ids(store_, "alpha").empty());
  EXPECT_EQ(search_ids(store_, "bravo"), std::vector<std::string>{"<b@x>"});
  // No entry is left behind for the replaced row either.
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages_fts WHERE messages_fts MATCH 'alpha'"), 0);
}

TEST_F(RowsTest, OneIdInTwoFoldersGivesTwoMessages) {
  Message inbox = message("<dup@x>", "twice");
  Message label = inbox;
  label.folder = "Work";
  upsert("INBOX", {{1, inbox}});
  upsert("[Gmail]/Work", {{9, label}});
  auto loaded = store_.all_messages(account_).value();
  ASSERT_EQ(loaded.size(), 2u);
  // Collected in a set because the order of the two copies is not part of what is tested.
  std::set<std::string> folders = {loaded[0].folder, loaded[1].folder};
  EXPECT_EQ(folders, (std::set<std::string>{"INBOX", "Work"}));
}

TEST_F(RowsTest, AFailingRowLeavesNoneOfItsBatch) {
  upsert("INBOX", {{1, message("<kept@x>", "kept")}});
  Message bad = message("<bad@x>", "bad");
  // Year 10000 does not fit the four-digit year of an RFC 3339 date, so this row has no stored
  // form.
  bad.date = DateTime::from_unix(core::unix_from_civil(10000, 1, 1, 0, 0, 0));
  Message odd_offset = message("<odd@x>", "odd");
  // One hour and one second: an RFC 3339 offset has only hours and minutes, so 3601 cannot be
  // written.
  odd_offset.date.offset_seconds = 3601;
  for (const Message& failing : {bad, odd_offset}) {
    // The failing row stands between two good ones, so a store that kept what came before the
    // error would leave uid 2 behind. The second pass reuses the same uids and again expects only
    // the earlier row.
    std::vector<UidMessage> rows = {{2, message("<good@x>", "good")}, {3, failing}, {4, message("<late@x>", "x")}};
    auto result = store_.upsert_rows("INBOX", rows, false);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().detail().starts_with("imap store: ")) << result.error().detail();
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 1);
    EXPECT_TRUE(search_ids(store_, "good").empty());
  }
}

// A sync resumes after the rows its folder state vouches for: a state must
// never be written without its rows, nor rows left behind by a failed state.
TEST_F(RowsTest, RowsAndFolderStateCommitTogether) {
  std::vector<UidMessage> rows = {{1, message("<one@x>", "one")}, {2, message("<two@x>", "two")}};
  ASSERT_TRUE(store_.upsert_rows_with_state("INBOX", rows, {7, 3, 0}, true));
  EXPECT_EQ(store_.folder_state("INBOX").value(), (FolderState{7, 3, 0}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE body_fetched = 0"), 2);
  EXPECT_EQ(count("SELECT is_trash FROM folders"), 1);

  Message bad = message("<bad@x>", "bad");
  bad.date = DateTime::from_unix(core::unix_from_civil(10000, 1, 1, 0, 0, 0));
  rows = {{3, message("<three@x>", "three")}, {4, bad}};
  // Uid 3 is valid and uid 4 is not. Neither of them may stay, and the state must still read {7,
  // 3, 0} rather than the {7, 5, 0} passed here.
  ASSERT_FALSE(store_.upsert_rows_with_state("INBOX", rows, {7, 5, 0}, true));
  EXPECT_EQ(store_.folder_state("INBOX").value(), (FolderState{7, 3, 0}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 2);

  // A chunk whose messages were all skipped still moves the state on.
  ASSERT_TRUE(store_.upsert_rows_with_state("INBOX", {}, {7, 9, 0}, false));
  EXPECT_EQ(store_.folder_state("INBOX").value(), (FolderState{7, 9, 0}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 2);
}

// A sync's new rows go in several to a statement: every row must read back
// as written and keep its own index entry, which a later replacement finds
// and removes, beside rows of another folder written before.
TEST_F(RowsTest, NewRowsWrittenTogetherKeepTheirOwnEntries) {
  // Of one length, so that no word is the prefix of another.
  auto topic = [](std::uint32_t uid) { return fmt::format("topic{:04}", uid); };
  upsert("Other", {{900, message("<other@x>", "elsewhere")}});
  std::vector<PreparedRow> rows;
  for (std::uint32_t uid = 1; uid <= 450; ++uid) {
    Message m = message("<" + std::to_string(uid) + "@x>", topic(uid), "");
    m.seen = uid % 2 == 0;
    // The texts are prepared from the same message that is stored with them, after its seen flag
    // is set; changing the message later would leave the two out of step.
    rows.push_back({uid, m, RowTexts::of(m).value()});
  }
  ASSERT_TRUE(store_.upsert_prepared_with_state("INBOX", rows, {1, 451, 0}, false));
  auto loaded = store_.all_messages(account_).value();
  ASSERT_EQ(loaded.size(), 451u);
  for (const auto& row : rows) {
    auto it = std::ranges::find(loaded, row.message.id, &Message::id);
    ASSERT_NE(it, loaded.end());
    // The expected value comes from stored_form rather than from the message, as the row also
    // gives the read message values such as its row reference.
    const Message expected = stored_form(row, "INBOX", account_).value();
    EXPECT_EQ(std::tie(it->subject, it->from, it->to, it->date, it->folder, it->seen, it->body_text, it->row),
              std::tie(expected.subject, expected.from, expected.to, expected.date, expected.folder, expected.seen,
                       expected.body_text, expected.row));
  }
  for (std::uint32_t uid : {1u, 200u, 201u, 450u}) {
    // Uids start at 1 and the vector at 0, hence the shift by one.
    EXPECT_EQ(search_ids(store_, topic(uid)), std::vector<std::string>{rows[uid - 1].message.id});
  }
  EXPECT_EQ(search_ids(store_, "elsewhere"), std::vector<std::string>{"<other@x>"});
  upsert("INBOX", {{201, message("<new@x>", "replacement", "")}});
  EXPECT_TRUE(search_ids(store_, topic(201)).empty());
  EXPECT_EQ(search_ids(store_, "replacement"), std::vector<std::string>{"<new@x>"});
}

// Index texts are handed over in place: one holding a NUL of its own must
// still be indexed whole, as a replacement removes its entry by the whole.
TEST_F(RowsTest, NewRowsIndexTheirTextsPastANul) {
  // The length is given because a string built from the pointer alone would end at the NUL: 6
  // letters, the NUL and 5 letters make 12.
  Message m = message("<nul@x>", "subject", std::string("before\0after", 12));
  std::vector<PreparedRow> rows{{1, m, RowTexts::of(m).value()}};
  ASSERT_TRUE(store_.upsert_prepared_with_state("INBOX", rows, {1, 2, 0}, false));
  EXPECT_EQ(search_ids(store_, "after"), std::vector<std::string>{"<nul@x>"});
  upsert("INBOX", {{1, message("<new@x>", "replacement", "")}});
  EXPECT_TRUE(search_ids(store_, "after").empty());
  EXPECT_TRUE(search_ids(store_, "before").empty());
  EXPECT_EQ(search_ids(store_, "replacement"), std::vector<std::string>{"<new@x>"});
}

// The form a row is taken to read back as, without reading it, must be what
// reading it gives, field for field and display names included, whatever
// the texts of its addresses and attachments hold.
TEST_F(RowsTest, StoredFormIsWhatReadingTheRowGives) {
  // Mixes absent, empty and plain names with texts that JSON has to escape, bytes that are not
  // valid UTF-8, and a NUL inside a string, whose length of 10 is given so that it is not cut
  // short.
  const std::optional<std::string> names[] = {std::nullopt,     "",           "Plain Name",  "Caf\xC3\xA9 \xE2\x82\xAC",
                                              "Say \"hi\"",     "back\\slash", "tab\there",   "bad \xFF byte",
                                              "\xED\xA0\x80",   "\xEF\xBF\xBF", std::string("nul\0inside", 10), "del\x7F"};
  std::vector<PreparedRow> rows;
  std::uint32_t uid = 0;
  for (const auto& name : names) {
    Message m = message(fmt::format("<{}@forms>", ++uid), "forms", "", "2026-03-01T09:30:00.25+02:00");
    m.from = {"from@x.example", name};
    // The same text also goes into an address here and into a file name below, so each of these
    // places meets the awkward bytes, not just the display name.
    m.to = {{"to@x.example", name}, {name.value_or("none") + "@x.example", std::nullopt}};
    m.cc = {{"cc@x.example", name}};
    m.attachments = {{name.value_or("file"), "text/plain", uid}};
    m.body_html = uid % 2 ? std::optional<std::string>("<p>x</p>") : std::nullopt;
    // Steps of 3 for trashed and 2 for seen give all four pairings of the two flags within the
    // first six rows.
    m.is_trashed = uid % 3 == 0;
    m.seen = uid % 2 == 0;
    // A foreign account and a true from_me must both be overridden: the form has to match a reader
    // that gives the account asked for.
    m.account_id = Uuid::new_v4();
    m.from_me = true;
    rows.push_back({uid, m, RowTexts::of(m).value()});
  }
  ASSERT_TRUE(store_.upsert_prepared_with_state("INBOX", rows, {1, uid + 1, 0}, false));
  auto loaded = store_.all_messages(account_).value();
  ASSERT_EQ(loaded.size(), rows.size());
  // Addresses can compare equal while their text differs, so the lists are compared as plain pairs
  // of address and name.
  auto names_of = [](const core::SharedList<EmailAddress>& list) {
    std::vector<std::pair<std::string, std::optional<std::string>>> out;
    for (const auto& a : list) out.emplace_back(a.address, a.display_name);
    return out;
  };
  for (const auto& row : rows) {
    auto read = std::ranges::find(loaded, row.message.id, &Message::id);
    ASSERT_NE(read, loaded.end());
    const Message form = stored_form(row, "INBOX", account_).value();
    EXPECT_EQ(std::tie(form.id, form.subject, form.body_text, form.body_html, form.attachments, form.folder, form.date,
                       form.account_id, form.from_me, form.is_trashed, form.seen, form.body_deferred, form.row),
              std::tie(read->id, read->subject, read->body_text, read->body_html, read->attachments, read->folder,
                       read->date, read->account_id, read->from_me, read->is_trashed, read->seen, read->body_deferred,
                       read->row))
        << row.uid;
    EXPECT_EQ(form.date.offset_seconds, read->date.offset_seconds) << row.uid;
    EXPECT_EQ(names_of({form.from}), names_of({read->from})) << row.uid;
    EXPECT_EQ(names_of(form.to), names_of(read->to)) << row.uid;
    EXPECT_EQ(names_of(form.cc), names_of(read->cc)) << row.uid;
  }
}

TEST_F(RowsTest, UndecodableRowIsSkippedNotFatal) {
  upsert("INBOX", {{1, message("<ok@x>", "readable")}, {2, message("<broken@x>", "readable")}});
  raw().execute("UPDATE messages SET to_json = 'not json' WHERE uid = 2").value();
  auto loaded = store_.all_messages(account_).value();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].id, "<ok@x>");
  // The recipient list is made valid again first, so that the unreadable date alone is what drops
  // the row.
  raw().execute("UPDATE messages SET to_json = '[]', date_rfc3339 = 'yesterday' WHERE uid = 2").value();
  EXPECT_EQ(store_.all_messages(account_).value().size(), 1u);
  // Both messages contain the word, so the search too has to leave out the row it cannot decode.
  EXPECT_EQ(store_.search_messages(account_, "readable").value().size(), 1u);
}

}  // namespace
}  // namespace vandorelle::providers::imap::store::testing
