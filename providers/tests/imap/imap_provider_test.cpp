// The IMAP provider against the real mail server: sync of every message
// shape, incremental changes, message and folder operations, bodies.

#include <gtest/gtest.h>

#include <functional>

#include "providers/imap/store/location.hpp"
#include "providers/imap/store/sqlite.hpp"
#include "providers/tests/imap/mail_fixture.hpp"

namespace vandorelle::providers::imap::testing {
namespace {

using Kind = core::provider::ProviderError::Kind;

// Messages of the shapes real mail takes.
struct Shape {
  std::string id;  // empty: the message has no Message-ID
  std::string raw;
};

// Builds the table afresh on each call, so tests use its size as the expected count. The id
// repeats the Message-ID inside the raw text and must be kept in step with it, because find looks
// cached messages up by that value.
std::vector<Shape> shapes() {
  return {
      {"plain@t", simple_message("plain@t", "Plain", "just text")},
      {"html@t", crlf("From: shop@example.com\nSubject: Html\nMessage-ID: <html@t>\n"
                      "Content-Type: text/html; charset=utf-8\n\n<p>Hello <b>you</b></p>\n")},
      {"alt@t", crlf("From: a@example.org\nSubject: Alt\nMessage-ID: <alt@t>\nMIME-Version: 1.0\n"
                     "Content-Type: multipart/alternative; boundary=X\n\n--X\nContent-Type: text/plain\n\nplain\n"
                     "--X\nContent-Type: text/html\n\n<p>html</p>\n--X--\n")},
      {"att@t", crlf("From: a@example.org\nSubject: Attachment\nMessage-ID: <att@t>\nMIME-Version: 1.0\n"
                     "Content-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n\nsee file\n"
                     "--B\nContent-Type: application/pdf; name=r.pdf\nContent-Transfer-Encoding: base64\n\n"
                     "SGVsbG8gd29ybGQh\n--B\nContent-Type: message/rfc822\n\nFrom: in@x\nSubject: inner\n\ninner\n"
                     "--B--\n")},
      {"latin@t", crlf("From: =?iso-8859-1?q?J=F6rg?= <jorg@example.de>\nSubject: =?iso-8859-1?q?Gr=FC=DFe?=\n"
                       "Message-ID: <latin@t>\nContent-Type: text/plain; charset=iso-8859-1\n"
                       "Content-Transfer-Encoding: quoted-printable\n\nSch=F6n\n")},
      {"", crlf("From: noid@example.org\nSubject: No id\n\nno message id here\n")},
      {"broken@t", crlf("From: <<<>>>\nDate: the day after tomorrow\nSubject: Broken\nMessage-ID: <broken@t>\n\nx\n")},
  };
}

// The first load fills the cache from an unknown folder. The second, through the same provider,
// has to pick up an arrival, a flag change and a deletion made by another client.
TEST_F(MailServerTest, FirstSyncCachesEveryShapeAndLaterSyncsFollowTheServer) {
  create("Shapes");
  // Only the plain message is stored as seen, which gives the seen checks below one positive and
  // one negative case.
  for (const auto& s : shapes()) append("Shapes", s.raw, s.id == "plain@t");
  auto progress = core::sync_progress::make();
  auto p = provider(progress);
  auto cached = in_folder(load(p), "Shapes");
  ASSERT_EQ(cached.size(), shapes().size());
  // At least, not exactly: the sync covers the whole account, and other folders may hold messages
  // too.
  EXPECT_GE(progress->total.load(), shapes().size());
  EXPECT_EQ(progress->done.load(), progress->total.load());

  const Message* plain = find(cached, "plain@t");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->subject, "Plain");
  EXPECT_EQ(plain->from.display_name, "Anna");
  EXPECT_TRUE(plain->seen);
  EXPECT_TRUE(plain->body_text.empty());  // sync caches headers only
  // The literal is split because a hex escape takes every hex digit that follows: "\x9fe" would
  // read as one escape too large for a char. The bytes spell "Grüße" in UTF-8.
  EXPECT_EQ(find(cached, "latin@t")->subject, "Gr\xc3\xbc\xc3\x9f" "e");
  // A date that cannot be read becomes 0, the Unix epoch, and the message is still cached.
  EXPECT_EQ(find(cached, "broken@t")->date.unix_seconds, 0);
  EXPECT_FALSE(find(cached, "html@t")->seen);
  std::size_t hashed = 0;
  // Adds 1 for each id that starts with "hash:". Exactly one shape lacks a Message-ID, so the
  // total must be 1.
  for (const auto& m : cached) hashed += m.id.rfind("hash:", 0) == 0;
  EXPECT_EQ(hashed, 1u);

  // Another client: one new message, one marked read, one deleted.
  append("Shapes", simple_message("late@t", "Late"));
  auto other = other_client();
  auto uids = other->uid_search_all("Shapes");
  ASSERT_TRUE(uids);
  // UIDs rise in the order of appending, so index 1 is the html message and index 0 the plain one.
  // The list is fetched once, before the deletion, so the indexes stay valid.
  ASSERT_TRUE(other->uid_store_seen("Shapes", (*uids)[1], true));
  ASSERT_TRUE(other->uid_delete("Shapes", (*uids)[0]));
  auto again = in_folder(load(p), "Shapes");
  // One message came and one went, so the count alone proves nothing. The lookups below tell the
  // two apart.
  EXPECT_EQ(again.size(), shapes().size());
  EXPECT_FALSE(find(again, "plain@t"));
  EXPECT_TRUE(find(again, "late@t"));
  EXPECT_TRUE(find(again, "html@t")->seen);
}

// UIDs mean something only together with the folder's UIDVALIDITY. The new folder may hand out the
// UIDs of the old messages again, so rows cached under the old value have to go, or "new@t" could
// be taken for a message already known.
TEST_F(MailServerTest, ARecreatedFolderIsCachedAnew) {
  create("Recreated");
  append("Recreated", simple_message("old1@t", "Old"));
  append("Recreated", simple_message("old2@t", "Old"));
  auto p = provider();
  EXPECT_EQ(in_folder(load(p), "Recreated").size(), 2u);
  auto other = other_client();
  ASSERT_TRUE(other->delete_folder("Recreated"));
  ASSERT_TRUE(other->create("Recreated"));  // a new UIDVALIDITY
  append("Recreated", simple_message("new@t", "New"));
  auto again = in_folder(load(p), "Recreated");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].id, "new@t");
}

// Each of three messages gets one operation. The server is checked first through another client,
// then the provider's own view after a load.
TEST_F(MailServerTest, MoveTrashSeenAndDeleteReachServerAndCache) {
  create("Ops");
  create("OpsDest");
  for (const char* id : {"mv@t", "tr@t", "sn@t"}) append("Ops", simple_message(id, id));
  auto p = provider();
  auto cached = in_folder(load(p), "Ops");
  ASSERT_EQ(cached.size(), 3u);

  ASSERT_TRUE(p.move_message(*find(cached, "mv@t"), "OpsDest"));
  ASSERT_TRUE(p.trash_message(*find(cached, "tr@t")));
  ASSERT_TRUE(p.set_seen(*find(cached, "sn@t"), true));
  auto flags = other_client()->uid_fetch_flags("Ops", *other_client()->uid_search_all("Ops"));
  ASSERT_TRUE(flags);
  // The move and the trashing must both have taken their message out of the source folder, which
  // leaves only the one marked seen.
  ASSERT_EQ(flags->size(), 1u);
  EXPECT_TRUE(flags->front().second);

  auto after = load(p);
  EXPECT_TRUE(find(in_folder(after, "OpsDest"), "mv@t"));
  // find returns a pointer into the list it is given, so the list needs a name here: a temporary
  // would be destroyed before trashed is used. The one-line lookups elsewhere use the pointer
  // within the same expression.
  const auto in_trash = in_folder(after, "Trash");
  const Message* trashed = find(in_trash, "tr@t");
  ASSERT_TRUE(trashed);
  EXPECT_TRUE(trashed->is_trashed);
  EXPECT_TRUE(find(in_folder(after, "Ops"), "sn@t")->seen);

  ASSERT_TRUE(p.delete_message(*find(in_folder(after, "Ops"), "sn@t")));
  EXPECT_TRUE(other_client()->uid_search_all("Ops")->empty());
  // Looked up with no new load in between, so the delete itself must have removed the cached row.
  EXPECT_FALSE(find(in_folder(*p.load_cached_messages(account_), "Ops"), "sn@t"));
}

TEST_F(MailServerTest, AMessageTheCacheDoesNotHoldIsNotFound) {
  Message ghost;
  ghost.id = "ghost@t";
  ghost.folder = "INBOX";
  auto p = provider();
  // The braces run all three operations, in this order, before the first check. Each must fail
  // with the same kind and name the message by its id.
  for (auto r : {p.move_message(ghost, "Trash"), p.set_seen(ghost, true), p.delete_message(ghost)}) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), Kind::MessageNotFound);
    EXPECT_EQ(r.error().detail(), "ghost@t");
  }
}

// The steps build on each other: each of the first three fetches the body of a different message,
// so that nothing is left to back-fill, and pruning then opens two of them again. Moving a step
// changes the counts expected after it.
TEST_F(MailServerTest, BodiesOnDemandBackfillAndPrune) {
  create("Bodies");
  const std::string att = crlf(
      "From: a@example.org\nSubject: With file\nDate: Mon, 3 Jun 2030 10:00:00 +0200\nMessage-ID: <b-att@t>\n"
      "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n\nbody\n"
      "--B\nContent-Type: application/octet-stream; name=f.bin\nContent-Transfer-Encoding: base64\n\nAAEC\n--B--\n");
  append("Bodies", simple_message("b-old@t", "Old", "old body", "Sat, 1 Jun 2030 10:00:00 +0000"));
  append("Bodies", simple_message("b-mid@t", "Mid", "mid body", "Sun, 2 Jun 2030 10:00:00 +0000"));
  append("Bodies", att);
  auto p = provider();
  auto cached = in_folder(load(p), "Bodies");
  ASSERT_EQ(cached.size(), 3u);
  const std::optional<std::string> window = "2030-01-01T00:00:00+00:00";

  auto ensured = p.ensure_bodies({*find(cached, "b-old@t")});
  ASSERT_TRUE(ensured) << ensured.error().to_string();
  EXPECT_EQ(ensured->front().body_text, "old body\r\n");

  // Index 0 is the octet-stream part, since the text part is the body and not an attachment.
  // "AAEC" decodes to the bytes 0, 1, 2. The call also leaves this message's body in the store,
  // which the next back-fill depends on.
  auto bytes = p.attachment_bytes(*find(cached, "b-att@t"), 0);
  ASSERT_TRUE(bytes) << bytes.error().to_string();
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{0, 1, 2}));
  auto missing = p.attachment_bytes(*find(cached, "b-att@t"), 5);
  ASSERT_FALSE(missing);
  // The index is appended to the id after "#", so the error tells a missing attachment from a
  // missing message.
  EXPECT_EQ(missing.error().to_string(), "the message could not be located in the store: b-att@t#5");

  auto batch = p.backfill_bodies(1, window);  // only the middle one is still header-only
  ASSERT_TRUE(batch) << batch.error().to_string();
  ASSERT_EQ(batch->first.size(), 1u);
  EXPECT_EQ(batch->first[0].body_text, "mid body\r\n");
  // The second value says whether more bodies wait beyond this batch. The limit of 1 was reached,
  // but nothing else is header-only, so it is false.
  EXPECT_FALSE(batch->second);
  auto none = p.backfill_bodies(1, window);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->first.empty());
  EXPECT_FALSE(none->second);

  // The attachment message is dated 08:00 UTC on the 3rd: compared as an
  // instant it stays; the other two are freed.
  auto freed = p.prune_bodies("2030-06-03T09:00:00+02:00");
  ASSERT_TRUE(freed);
  // The cutoff is 07:00 UTC and the attachment message is dated 08:00 UTC, so it stays. Compared
  // as text, "08:00:00+00:00" would sort before "09:00:00+02:00" and the count would be 3.
  EXPECT_EQ(*freed, 2u);
  auto refill = p.backfill_bodies(1, window);
  ASSERT_TRUE(refill);
  ASSERT_EQ(refill->first.size(), 1u);
  EXPECT_EQ(refill->first[0].id, "b-mid@t");  // newest first
  // Two bodies were freed and the limit is 1, so the older message is still waiting.
  EXPECT_TRUE(refill->second);
}

// The row stays in the cache while its message is gone from the server. The batch must come back
// empty and report nothing more to do, or a caller repeating until the flag is false would ask for
// the same body forever.
TEST_F(MailServerTest, BackfillStopsForBodiesTheServerNoLongerHas) {
  create("Vanish");
  append("Vanish", simple_message("v1@t", "V1", "x", "Mon, 1 Jan 2035 10:00:00 +0000"));
  auto p = provider();
  ASSERT_EQ(in_folder(load(p), "Vanish").size(), 1u);
  auto other = other_client();
  ASSERT_TRUE(other->uid_delete("Vanish", other->uid_search_all("Vanish")->front()));
  auto batch = p.backfill_bodies(25, std::optional<std::string>("2035-01-01T00:00:00+00:00"));
  ASSERT_TRUE(batch) << batch.error().to_string();
  EXPECT_TRUE(batch->first.empty());
  EXPECT_FALSE(batch->second);
}

TEST_F(MailServerTest, SentCopyAndFolderManagement) {
  auto p = provider();
  // The copy is then looked for through a load, so it must have reached the server's Sent folder
  // and been synced back from there.
  ASSERT_TRUE(p.append_to_sent(bytes(simple_message("sent@t", "Sent copy"))));
  EXPECT_TRUE(find(in_folder(load(p), "Sent"), "sent@t"));

  ASSERT_TRUE(p.create_folder("Proj/2024"));
  auto names = p.list_folders();
  ASSERT_TRUE(names);
  EXPECT_NE(std::find(names->begin(), names->end(), "Proj/2024"), names->end());
  EXPECT_NE(std::find(names->begin(), names->end(), "INBOX"), names->end());
  // Special folders are left out of the list, with INBOX, checked above, as the exception. The
  // virtual all-mail folder is hidden as well.
  for (const char* hidden : {"Sent", "Trash", "Virtual/All"}) {
    EXPECT_EQ(std::find(names->begin(), names->end(), hidden), names->end()) << hidden;
  }
  EXPECT_TRUE(std::is_sorted(names->begin(), names->end()));

  ASSERT_TRUE(p.rename_folder("Proj/2024", "Proj/2025"));
  struct Refusal {
    core::provider::Status result;
    std::string text;
  };
  // The calls run while the array is built, after the rename above and before any check.
  // "proj/2025" differs from the existing folder only in case, so its refusal shows that names are
  // matched exactly.
  const Refusal refusals[] = {
      {p.rename_folder("INBOX", "Other"), "refusing to modify special-use folder: INBOX"},
      {p.delete_folder("Trash"), "refusing to modify special-use folder: Trash"},
      {p.delete_folder("Nope"), "no such folder: Nope"},
      {p.delete_folder("proj/2025"), "no such folder: proj/2025"},
  };
  for (const auto& r : refusals) {
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error().to_string(), r.text);
  }
  // Succeeds only if the refused calls above left the folder in place.
  ASSERT_TRUE(p.delete_folder("Proj/2025"));
  names = p.list_folders();
  EXPECT_EQ(std::find(names->begin(), names->end(), "Proj/2025"), names->end());
}

TEST_F(MailServerTest, AWrongPasswordIsAnAuthenticationFailure) {
  struct WrongPassword : MailServerTest {};
  // Starts from a working backend and changes nothing but the credentials, so the failure can come
  // only from the password.
  backend::ImapBackend b = provider().backend();
  b.credentials = core::provider::make_supplier(
      []() -> core::provider::Result<AuthSecret> { return AuthSecret{AuthSecret::Password{"wrong"}}; });
  ImapProvider p(std::move(b));
  auto r = p.load_messages(account_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), Kind::Auth);
}

// A refresh told the cache version of the messages its caller holds answers
// no messages while nothing was written since, the sync's own end included;
// any change, on the server or in the cache behind the provider's back,
// gives every message again, and the refresh after that is unchanged again.
TEST_F(MailServerTest, ARefreshAfterNoWriteAnswersUnchangedAndAnyWriteGivesEveryMessage) {
  create("Steady");
  append("Steady", simple_message("one@t", "One"));
  append("Steady", simple_message("two@t", "Two"));
  auto p = provider();
  auto first = p.reload_messages(account_, std::nullopt);
  ASSERT_TRUE(first) << first.error().to_string();
  // The version is what the caller hands back next time. With nullopt as the known version, the
  // messages must always be present.
  ASSERT_TRUE(first->messages && first->version);
  ASSERT_TRUE(find(*first->messages, "one@t"));
  const auto cache = store::db_path(account_.id, data_dir_).value();
  // The folder's UIDs in the order the messages were appended.
  auto uid_at = [&](std::size_t i) { return other_client()->uid_search_all("Steady").value().at(i); };

  // One step of the sequence below: change is run once, then the next refresh is judged by shows.
  struct Case {
    const char* name;
    std::function<void()> change;
    std::function<bool(const std::vector<Message>&)> shows;  // null: nothing changed
  };
  // The order matters, because the steps share one folder. uid_at(1) is "two@t" only while "one@t"
  // still exists, and the last step renames "three@t", which the second step adds.
  const Case cases[] = {
      {"nothing", [] {}, nullptr},
      {"a message arrives", [&] { append("Steady", simple_message("three@t", "Three")); },
       [](const auto& all) { return find(all, "three@t") != nullptr; }},
      {"another client reads one", [&] { ASSERT_TRUE(other_client()->uid_store_seen("Steady", uid_at(1), true)); },
       [](const auto& all) { return find(all, "two@t") && find(all, "two@t")->seen; }},
      {"another client deletes one", [&] { ASSERT_TRUE(other_client()->uid_delete("Steady", uid_at(0))); },
       [](const auto& all) { return find(all, "one@t") == nullptr; }},
      {"another process writes the cache",
       [&] {
         // Writes through a connection of its own, so the provider has no part in the change and
         // can learn of it only from the database.
         auto db = store::sqlite::Connection::open(cache).value();
         // A failed ASSERT leaves only this lambda, not the test, which then goes on to the checks
         // in the loop.
         ASSERT_TRUE(db.execute("UPDATE messages SET subject = 'Renamed' WHERE id = 'three@t'"));
       },
       [](const auto& all) { return find(all, "three@t") && find(all, "three@t")->subject == "Renamed"; }},
  };
  // Carried from step to step, so each refresh is told the version its predecessor returned and
  // only the newest change can make it answer with messages.
  auto known = first->version;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    auto after = p.reload_messages(account_, known);
    ASSERT_TRUE(after) << after.error().to_string();
    ASSERT_TRUE(after->version);
    // Messages must be present exactly when the step changed something. An answer that repeats
    // them after no change fails just as a missed change does.
    EXPECT_EQ(after->messages.has_value(), c.shows != nullptr);
    // The expectation above does not stop the test, so the presence of the messages is tested
    // again before they are read.
    if (c.shows && after->messages) {
      EXPECT_TRUE(c.shows(in_folder(*after->messages, "Steady")));
    }
    known = after->version;
    // The sync that picked up the change wrote to the cache itself. If the returned version did
    // not cover those writes, this second refresh would see them as a change and send the messages
    // again.
    auto again = p.reload_messages(account_, known);
    ASSERT_TRUE(again) << again.error().to_string();
    EXPECT_FALSE(again->messages);
    EXPECT_EQ(again->version, known);
  }
  EXPECT_TRUE(other_client()->delete_folder("Steady"));
}

}  // namespace
}  // namespace vandorelle::providers::imap::testing
