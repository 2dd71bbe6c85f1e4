// Bodies fetched for cached messages that carry no Message-ID: the id of
// such a message hashes the fetched bytes, which differ between the
// header-only fetch of sync and the full fetch of a body.

#include <gtest/gtest.h>

#include <set>

#include "providers/tests/imap/mail_fixture.hpp"

namespace vandorelle::providers::imap::testing {
namespace {

// Dated after every other test's back-fill window.
TEST_F(MailServerTest, BodiesOfMessagesWithoutMessageIdKeepTheCachedId) {
  create("NoId");
  append("NoId", crlf("From: a@example.org\nSubject: first\nDate: Mon, 2 Jan 2040 10:00:00 +0000\n\nfirst body\n"));
  append("NoId", crlf("From: a@example.org\nSubject: second\nDate: Tue, 3 Jan 2040 10:00:00 +0000\n\nsecond body\n"));
  auto p = provider();
  auto cached = in_folder(load(p), "NoId");
  ASSERT_EQ(cached.size(), 2u);
  const Message& first = cached[0].subject == "first" ? cached[0] : cached[1];
  const Message& second = cached[0].subject == "first" ? cached[1] : cached[0];
  ASSERT_EQ(first.id.rfind("hash:", 0), 0u);

  auto ensured = p.ensure_bodies({first});
  ASSERT_TRUE(ensured) << ensured.error().to_string();
  EXPECT_EQ(ensured->front().id, first.id);
  EXPECT_EQ(ensured->front().body_text, "first body\r\n");

  auto batch = p.backfill_bodies(10, std::optional<std::string>("2040-01-01T00:00:00+00:00"));
  ASSERT_TRUE(batch) << batch.error().to_string();
  // One message per row fetched: the folder's and the all-mail folder's.
  ASSERT_FALSE(batch->first.empty());
  std::set<core::model::StoredRow> rows;
  for (const auto& m : batch->first) {
    EXPECT_EQ(m.id, second.id);
    EXPECT_EQ(m.body_text, "second body\r\n");
    rows.insert(m.row.value());
  }
  EXPECT_TRUE(rows.contains(*second.row));
  EXPECT_EQ(rows.size(), batch->first.size());
  EXPECT_FALSE(batch->second);

  // The rows keep their ids, now with their bodies.
  auto again = in_folder(load(p), "NoId");
  ASSERT_EQ(again.size(), 2u);
  for (const auto* m : {find(again, first.id), find(again, second.id)}) {
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->body_text, "");
  }
  // Later tests of this server must not meet these header-only rows.
  auto other = other_client();
  ASSERT_TRUE(other && other->delete_folder("NoId"));
}

// Two messages without Message-ID whose header blocks are byte for byte the
// same share one id; each row still gets the body fetched for it.
TEST_F(MailServerTest, TwinHeadersWithoutMessageIdKeepTheirOwnBodies) {
  create("Twins");
  const std::string head = "From: a@example.org\nSubject: twin\nDate: Mon, 1 Jan 2041 10:00:00 +0000\n\n";
  append("Twins", crlf(head + "first body\n"));
  append("Twins", crlf(head + "second body\n"));
  auto p = provider();
  auto cached = in_folder(load(p), "Twins");
  ASSERT_EQ(cached.size(), 2u);
  ASSERT_EQ(cached[0].id, cached[1].id);
  ASSERT_TRUE(cached[0].row && cached[1].row);

  // Asked for by its row, the later twin gets its own body, whichever row
  // the store would find first for the id.
  const Message& later = cached[0].row->uid > cached[1].row->uid ? cached[0] : cached[1];
  auto ensured = p.ensure_bodies({later});
  ASSERT_TRUE(ensured) << ensured.error().to_string();
  EXPECT_EQ(ensured->front().body_text, "second body\r\n");

  const std::optional<std::string> since("2041-01-01T00:00:00+00:00");
  for (int pass = 0; pass < 2; ++pass) {
    auto batch = p.backfill_bodies(10, since);
    ASSERT_TRUE(batch) << batch.error().to_string();
    if (!batch->second) break;
  }
  std::multiset<std::string> bodies;
  for (const auto& m : in_folder(load(p), "Twins")) bodies.insert(m.body_text);
  EXPECT_EQ(bodies, (std::multiset<std::string>{"first body\r\n", "second body\r\n"}));
  auto other = other_client();
  ASSERT_TRUE(other && other->delete_folder("Twins"));
}

// Twins whose attachments differ: each message's attachment gives its own
// bytes, also once both bodies are in the store.
TEST_F(MailServerTest, TwinHeadersWithoutMessageIdKeepTheirOwnAttachments) {
  create("TwinFiles");
  const std::string head =
      "From: a@example.org\nSubject: twin files\nDate: Mon, 1 Jan 2041 11:00:00 +0000\n"
      "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=B\n\n";
  const auto with_file = [&](const std::string& base64) {
    return crlf(head + "--B\nContent-Type: text/plain\n\nsee attached\n--B\n"
                       "Content-Type: application/octet-stream; name=report.bin\n"
                       "Content-Disposition: attachment; filename=report.bin\n"
                       "Content-Transfer-Encoding: base64\n\n" + base64 + "\n--B--\n");
  };
  append("TwinFiles", with_file("AAEC"));  // 0 1 2
  append("TwinFiles", with_file("CQgH"));  // 9 8 7
  auto p = provider();
  auto cached = in_folder(load(p), "TwinFiles");
  ASSERT_EQ(cached.size(), 2u);
  ASSERT_EQ(cached[0].id, cached[1].id);
  const bool first_is_earlier = cached[0].row->uid < cached[1].row->uid;
  const Message& earlier = first_is_earlier ? cached[0] : cached[1];
  const Message& later = first_is_earlier ? cached[1] : cached[0];
  using Bytes = std::vector<std::uint8_t>;
  for (int pass = 0; pass < 2; ++pass) {  // fetched, then read from the store
    EXPECT_EQ(p.attachment_bytes(earlier, 0).value(), (Bytes{0, 1, 2})) << pass;
    EXPECT_EQ(p.attachment_bytes(later, 0).value(), (Bytes{9, 8, 7})) << pass;
  }
  auto other = other_client();
  ASSERT_TRUE(other && other->delete_folder("TwinFiles"));
}

}  // namespace
}  // namespace vandorelle::providers::imap::testing
