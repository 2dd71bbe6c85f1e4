// Body fetch bookkeeping, attachment bytes, back-fill counts and freeing.

#include <map>
#include <tuple>

#include "providers/imap/store/raw_row.hpp"
#include "store_fixture.hpp"

namespace vandorelle::providers::imap::store::testing {
namespace {

using core::model::StoredRow;

class BodiesTest : public StoreTest {
 protected:
  void put(std::string_view folder, std::uint32_t uid, Message m) {
    std::vector<UidMessage> rows = {{uid, std::move(m)}};
    ASSERT_TRUE(store_.upsert_rows(folder, rows, false));
  }
  Message fetched(const char* id, std::string body) {
    Message m = message(id, "ignored subject", std::move(body));
    m.attachments = {{"a.bin", "application/octet-stream", 3}};
    return m;
  }
  ImapStore store_ = open_store();
};

TEST_F(BodiesTest, NeedsBodyAndCountsPerId) {
  put("INBOX", 1, message("<m@x>", "s"));
  put("Archive", 2, message("<m@x>", "s"));
  EXPECT_TRUE(store_.needs_body("<m@x>").value());
  EXPECT_FALSE(store_.needs_body("<none@x>").value());
  EXPECT_EQ(store_.bodyless_count(std::nullopt).value(), 1u);
  EXPECT_EQ(store_.bodyless_ids(10, std::nullopt).value(), std::vector<std::string>{"<m@x>"});

  raw().execute("UPDATE messages SET body_fetched = 1 WHERE folder = 'INBOX'").value();
  EXPECT_TRUE(store_.needs_body("<m@x>").value());  // one row is still header-only
}

TEST_F(BodiesTest, CutoffsAndOrderCompareInstantsAcrossOffsets) {
  // Local clock readings sort the other way round from the instants.
  put("INBOX", 1, message("<east@x>", "s", "b", "2026-03-01T10:00:00+09:00"));  // 01:00Z
  put("INBOX", 2, message("<west@x>", "s", "b", "2026-03-01T05:00:00-05:00"));  // 10:00Z
  put("INBOX", 3, message("<utc@x>", "s", "b", "2026-03-01T06:00:00Z"));
  EXPECT_EQ(store_.bodyless_ids(10, std::nullopt).value(),
            (std::vector<std::string>{"<west@x>", "<utc@x>", "<east@x>"}));
  EXPECT_EQ(store_.bodyless_ids(1, std::nullopt).value(), std::vector<std::string>{"<west@x>"});
  const std::string cutoff = "2026-03-01T07:00:00+01:00";  // 06:00Z: inclusive
  EXPECT_EQ(store_.bodyless_ids(10, cutoff).value(), (std::vector<std::string>{"<west@x>", "<utc@x>"}));
  EXPECT_EQ(store_.bodyless_count(cutoff).value(), 2u);

  for (const char* id : {"<east@x>", "<west@x>", "<utc@x>"}) ASSERT_TRUE(store_.mark_body_fetched(id, fetched(id, "x")));
  EXPECT_EQ(store_.free_bodies_before("2026-03-01T04:00:00-03:00").value(), 2u);  // 07:00Z
  EXPECT_EQ(store_.bodyless_ids(10, std::nullopt).value(), (std::vector<std::string>{"<utc@x>", "<east@x>"}));
  auto bad = store_.free_bodies_before("last week");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().detail().starts_with("imap store: "));
}

TEST_F(BodiesTest, FetchThenFreeLifeCycle) {
  put("INBOX", 1, message("<m@x>", "durian", "", "2026-01-01T00:00:00Z"));
  put("Archive", 2, message("<m@x>", "durian", "", "2026-01-01T00:00:00Z"));
  std::vector<Bytes> blobs = {{1, 2, 3}, {}};
  Message body = fetched("<m@x>", "rambutan inside");
  ASSERT_TRUE(store_.mark_body_fetched("<m@x>", body, blobs));
  EXPECT_FALSE(store_.needs_body("<m@x>").value());
  EXPECT_EQ(store_.attachment_bytes("<m@x>", 0).value(), (Bytes{1, 2, 3}));
  EXPECT_EQ(store_.attachment_bytes("<m@x>", 1).value(), Bytes{});
  EXPECT_EQ(search_ids(store_, "rambutan").size(), 2u);
  auto loaded = store_.all_messages(account_).value();
  EXPECT_EQ(loaded.at(0).subject, "durian");  // the sync's columns stay
  EXPECT_EQ(loaded.at(0).attachments, body.attachments);

  EXPECT_EQ(store_.free_bodies_before("2025-12-31T23:00:00Z").value(), 0u);
  EXPECT_EQ(store_.free_bodies_before("2026-01-02T00:00:00Z").value(), 1u);
  EXPECT_TRUE(search_ids(store_, "rambutan").empty());
  EXPECT_EQ(search_ids(store_, "durian").size(), 2u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE body_fetched = 0 AND body_text = '' AND body_html IS NULL"), 2);
  EXPECT_EQ(store_.all_messages(account_).value().at(0).attachments, body.attachments);
  auto gone = store_.attachment_bytes("<m@x>", 0);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().to_string(), "the message could not be located in the store: <m@x>#0");
}

// Two rows sharing a hashed id may be different messages: each row gets the
// body fetched for it, and is located for its fetch while it has none.
TEST_F(BodiesTest, BodyOfOneRowStaysOnThatRow) {
  put("INBOX", 1, message("hash:1", "twin"));
  put("INBOX", 2, message("hash:1", "twin"));
  ASSERT_TRUE(store_.mark_body_fetched("INBOX", 1, "hash:1", fetched("hash:1", "papaya")));
  const core::model::StoredRow second{"INBOX", 2};
  EXPECT_EQ(store_.locate("hash:1").value(), second);
  EXPECT_EQ(store_.header_only_rows("hash:1").value(), std::vector{second});
  EXPECT_TRUE(store_.needs_body("hash:1").value());
  ASSERT_TRUE(store_.mark_body_fetched("INBOX", 2, "hash:1", fetched("hash:1", "guava")));
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE folder = 'INBOX' AND uid = 1 AND body_text = 'papaya'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE folder = 'INBOX' AND uid = 2 AND body_text = 'guava'"), 1);
  EXPECT_EQ(search_ids(store_, "papaya").size(), 1u);
  EXPECT_EQ(search_ids(store_, "guava").size(), 1u);
}

// The list reads rows without bodies and the chat reads the bodies it
// shows: the header read keeps the first 64 characters of the plain text
// (counted as characters, not bytes), no HTML, and marks the bodies deferred.
TEST_F(BodiesTest, HeaderReadCutsTheBodiesAndTheChatReadsThemBack) {
  const std::string long_text = std::string(60, 'a') + "\u00e9\u00e9\u00e9\u00e9\u00e9 tail";
  put("INBOX", 1, message("<long@x>", "s"));
  put("INBOX", 2, message("<short@x>", "s"));
  put("INBOX", 3, message("<bare@x>", "s"));
  Message body = fetched("<long@x>", long_text);
  body.body_html = "<p>html</p>";
  ASSERT_TRUE(store_.mark_body_fetched("<long@x>", body));
  ASSERT_TRUE(store_.mark_body_fetched("<short@x>", fetched("<short@x>", "short one")));

  auto headers = store_.message_headers(account_).value();
  ASSERT_EQ(headers.size(), 3u);
  std::map<std::string, Message> by_id;
  for (auto& m : headers) by_id[m.id] = std::move(m);
  EXPECT_EQ(by_id["<long@x>"].body_text, std::string(60, 'a') + "\u00e9\u00e9\u00e9\u00e9");
  EXPECT_EQ(by_id["<short@x>"].body_text, "short one");
  for (const auto& [id, m] : by_id) {
    EXPECT_TRUE(m.body_deferred) << id;
    EXPECT_FALSE(m.body_html) << id;
    EXPECT_EQ(m.subject, "s") << id;
  }
  EXPECT_EQ(by_id["<long@x>"].attachments, body.attachments);  // the list still names attachments
  // A row read whole and cut gives the same, as a sync's own rows are.
  auto whole = store_.all_messages(account_).value();
  for (auto m : whole) {
    cut_to_header_form(m);
    const Message& read = by_id[m.id];
    EXPECT_EQ(std::tie(m.body_text, m.body_html, m.body_deferred),
              std::tie(read.body_text, read.body_html, read.body_deferred)) << m.id;
  }

  // Each read message names its row, by which the chat reads its bodies.
  ASSERT_TRUE(by_id["<long@x>"].row);
  auto stored = store_.stored_body(*by_id["<long@x>"].row, "<long@x>").value();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->first, long_text);
  EXPECT_EQ(stored->second, std::optional<std::string>("<p>html</p>"));
  EXPECT_FALSE(store_.stored_body({"INBOX", 3}, "<bare@x>").value());  // header-only: the server has it
  EXPECT_FALSE(store_.stored_body({"INBOX", 9}, "<none@x>").value());
}

// Messages without Message-ID whose headers are identical share their
// computed id: each read message names its own row, and a body is read and
// awaited by that row, so each twin shows its own.
TEST_F(BodiesTest, TwinsSharingAnIdAreReadByTheirRows) {
  put("INBOX", 3, message("hash:1", "twin"));
  put("Archive", 7, message("hash:1", "twin"));
  put("Archive", 8, message("<other@x>", "s"));
  ASSERT_TRUE(store_.mark_body_fetched("Archive", 7, "hash:1", fetched("hash:1", "guava")));
  std::map<StoredRow, std::string> ids;
  const auto headers = store_.message_headers(account_).value();
  for (const auto& m : headers) {
    ASSERT_TRUE(m.row) << m.id;
    ids[*m.row] = m.id;
  }
  const StoredRow inbox{"INBOX", 3}, archive{"Archive", 7};
  EXPECT_EQ(ids, (std::map<StoredRow, std::string>{
                     {inbox, "hash:1"}, {archive, "hash:1"}, {{"Archive", 8}, "<other@x>"}}));

  struct Case {
    StoredRow row;
    std::string id;
    bool needs;
    std::optional<std::string> body;
  };
  auto check = [&](const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      EXPECT_EQ(store_.needs_body(c.row, c.id).value(), c.needs) << c.row.folder << c.row.uid << c.id;
      auto stored = store_.stored_body(c.row, c.id).value();
      EXPECT_EQ(stored ? std::optional(stored->first) : std::nullopt, c.body) << c.row.folder << c.row.uid << c.id;
    }
  };
  check({{inbox, "hash:1", true, std::nullopt},
         {archive, "hash:1", false, "guava"},
         // A row that holds another message now (its folder synced again)
         // is neither awaited nor read for the old one.
         {{"Archive", 8}, "hash:1", false, std::nullopt}});
  ASSERT_TRUE(store_.mark_body_fetched("INBOX", 3, "hash:1", fetched("hash:1", "papaya")));
  check({{inbox, "hash:1", false, "papaya"}, {archive, "hash:1", false, "guava"}});
}

// Twins' attachments are kept by their rows, as their bodies are, and follow
// them through a folder's rename and out with them; a Message-ID's bytes are
// shared by its copies in every folder while one of them remains.
TEST_F(BodiesTest, AttachmentBytesAreKeptByTheRowTheyWereFetchedFor) {
  put("INBOX", 1, message("hash:1", "twin"));
  put("INBOX", 2, message("hash:1", "twin"));
  put("Archive", 5, message("<m@x>", "copy"));
  put("INBOX", 6, message("<m@x>", "copy"));
  const std::vector<Bytes> first = {{1}}, second = {{2}}, shared = {{7}};
  ASSERT_TRUE(store_.mark_body_fetched("INBOX", 1, "hash:1", fetched("hash:1", "a"), first));
  ASSERT_TRUE(store_.mark_body_fetched("INBOX", 2, "hash:1", fetched("hash:1", "b"), second));
  ASSERT_TRUE(store_.mark_body_fetched("<m@x>", fetched("<m@x>", "c"), shared));
  const auto bytes = [&](const char* id, StoredRow row) { return store_.attachment_bytes(id, 0, row).value(); };
  EXPECT_EQ(bytes("hash:1", {"INBOX", 1}), Bytes{1});
  EXPECT_EQ(bytes("hash:1", {"INBOX", 2}), Bytes{2});
  EXPECT_EQ(bytes("<m@x>", {"Archive", 5}), Bytes{7});
  EXPECT_EQ(bytes("<m@x>", {"INBOX", 6}), Bytes{7});
  EXPECT_EQ(store_.attachment_bytes("hash:1", 0, StoredRow{"INBOX", 6}).error().detail(), "hash:1#0");

  ASSERT_TRUE(store_.rename_folder("INBOX", "Mail"));
  EXPECT_EQ(bytes("hash:1", {"Mail", 2}), Bytes{2});
  const std::uint32_t gone[] = {1}, copy[] = {5};
  ASSERT_TRUE(store_.delete_uids("Mail", gone));
  ASSERT_TRUE(store_.delete_uids("Archive", copy));
  EXPECT_EQ(count("SELECT COUNT(*) FROM attachments"), 2);
  EXPECT_EQ(bytes("hash:1", {"Mail", 2}), Bytes{2});
  EXPECT_EQ(bytes("<m@x>", {"Mail", 6}), Bytes{7});
}

TEST_F(BodiesTest, FreeingClearsAHeaderOnlyRowSharingTheId) {
  put("INBOX", 1, message("<m@x>", "s", "", "2026-01-01T00:00:00Z"));
  ASSERT_TRUE(store_.mark_body_fetched("<m@x>", fetched("<m@x>", "text")));
  put("Archive", 2, message("<m@x>", "s", "leftover", "2026-01-01T00:00:00Z"));
  put("INBOX", 3, message("<never@x>", "s", "", "2000-01-01T00:00:00Z"));
  EXPECT_EQ(store_.free_bodies_before("2026-06-01T00:00:00Z").value(), 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE id = '<m@x>' AND body_text = ''"), 2);
}

TEST_F(BodiesTest, HtmlBodyIndexedWhenPlainTextBlank) {
  put("INBOX", 1, message("<h@x>", "s", ""));
  Message body = message("<h@x>", "s", "  ");
  body.body_html = "<p>persimmon</p><script>tamarind</script>";
  ASSERT_TRUE(store_.mark_body_fetched("<h@x>", body));
  EXPECT_EQ(search_ids(store_, "persimmon"), std::vector<std::string>{"<h@x>"});
  EXPECT_TRUE(search_ids(store_, "tamarind").empty());
}

TEST_F(BodiesTest, AttachmentSetsAndMissingIds) {
  ASSERT_TRUE(store_.mark_body_fetched("<nobody@x>", fetched("<nobody@x>", "x")));
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 0);
  std::vector<Bytes> first = {{1}, {2}, {3}}, second = {{9}};
  ASSERT_TRUE(store_.set_attachments("<m@x>", first));
  ASSERT_TRUE(store_.set_attachments("<m@x>", second));
  EXPECT_EQ(store_.attachment_bytes("<m@x>", 0).value(), Bytes{9});
  EXPECT_EQ(store_.attachment_bytes("<m@x>", 1).error().detail(), "<m@x>#1");
}

TEST_F(BodiesTest, BodyAndAttachmentsCommitTogether) {
  put("INBOX", 1, message("<m@x>", "s", ""));
  // A trigger that refuses the blob makes the second half of the write fail.
  raw().execute_batch("CREATE TRIGGER refuse BEFORE INSERT ON attachments BEGIN SELECT RAISE(ABORT, 'no'); END")
      .value();
  std::vector<Bytes> blobs = {{1}};
  ASSERT_FALSE(store_.mark_body_fetched("<m@x>", fetched("<m@x>", "quince"), blobs));
  EXPECT_TRUE(store_.needs_body("<m@x>").value());
  EXPECT_TRUE(search_ids(store_, "quince").empty());
}

}  // namespace
}  // namespace vandorelle::providers::imap::store::testing
