// The session against a scripted loopback server: what goes on the wire,
// and the failures a real server rarely shows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "providers/imap/client/connect.hpp"
#include "providers/imap/client/tests/support/fake_imap_server.hpp"
#include "tls/anchors.hpp"

namespace vandorelle::providers::imap::client {
namespace {

using core::model::AuthSecret;
using core::model::ConnectionSecurity;
using core::model::ImapConfig;
using testing::FakeImapServer;
using Step = FakeImapServer::Step;
using Kind = core::provider::ProviderError::Kind;

// The scripts spell this password out in the LOGIN line they expect, so the two have to change
// together.
const AuthSecret kPassword{AuthSecret::Password{"secret"}};

// Runs `body` on a session logged in to a server playing `script`, then
// returns what the server received after the login.
template <typename Body>
std::vector<std::string> with_session(std::vector<Step> script, Body body) {
  FakeImapServer server(FakeImapServer::logged_in(std::move(script)));
  {
    // The inner scope destroys the session, which closes the connection, before the server's
    // records are read.
    auto session = connect_inner(server.config(), kPassword);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // one; the if below then keeps body from running without a session.
    EXPECT_TRUE(session.has_value()) << session.error().to_string();
    if (session) body(**session);
  }
  EXPECT_EQ(server.mismatches(), std::vector<std::string>{});
  auto lines = server.received();
  lines.erase(lines.begin());  // the LOGIN
  return lines;
}

// folder is the name as it goes over the wire, quotes included. The reply leaves out UIDVALIDITY
// and UIDNEXT, which the operations using this helper do not need.
std::vector<Step> selected(std::string folder, std::vector<Step> then) {
  std::vector<Step> script = {FakeImapServer::expect("SELECT " + folder),
                              FakeImapServer::send("* 2 EXISTS\r\n{tag} OK [READ-WRITE] done\r\n")};
  script.insert(script.end(), then.begin(), then.end());
  return script;
}

std::string failure(const Status& s) { return s ? "success" : s.error().to_string(); }

// The greeting's status does not end the attempt: even after BYE the LOGIN is sent, and its
// refusal is what the caller gets, as an Auth error with the server's code and text.
TEST(Greeting, EveryStatusIsAcceptedAndTheLoginDecides) {
  for (const char* greeting : {"* OK hi\r\n", "* PREAUTH already in\r\n", "* BYE go away\r\n"}) {
    FakeImapServer server({FakeImapServer::send(greeting), FakeImapServer::expect(R"(LOGIN "user" "secret")"),
                           FakeImapServer::send("{tag} NO [AUTHENTICATIONFAILED] Authentication failed.\r\n")});
    auto session = connect_inner(server.config(), kPassword);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().kind(), Kind::Auth);
    EXPECT_EQ(session.error().to_string(),
              "authentication failed: imap: no response: code: Some(\"AUTHENTICATIONFAILED\"), "
              "info: Some(\"Authentication failed.\")");
  }
}

TEST(Greeting, ServerClosingFirstOrSendingGarbage) {
  {
    // A close before any byte has its own message, distinct from the loss of a connection in use.
    FakeImapServer server({FakeImapServer::close()});
    auto session = connect_inner(server.config(), kPassword);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(), core::provider::ProviderError::other("imap: connection closed before greeting"));
  }
  {
    // The line ends without a literal, so the reader frames it as complete and the parser then
    // finds the parenthesis open. The server hangs instead of closing, so the error has to come
    // from the bytes it sent.
    FakeImapServer server({FakeImapServer::send("* 1 FETCH (UID 1\r\n"), FakeImapServer::hang()});
    auto session = connect_inner(server.config(), kPassword);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().kind(), Kind::Io);
  }
  {
    // Over TLS a silent close ends the handshake first.
    FakeImapServer server({FakeImapServer::close()});
    ImapConfig config = server.config();
    config.security = ConnectionSecurity::Tls;
    auto session = connect_inner(config, kPassword);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().kind(), Kind::Io);
  }
}

TEST(Connect, NeverAnsweringServerTimesOutWithTheHostAndPort) {
  // Silent before the greeting, and (over TLS) before the handshake completes.
  for (const auto security : {ConnectionSecurity::None, ConnectionSecurity::Tls}) {
    FakeImapServer server({FakeImapServer::hang()});
    ImapConfig config = server.config();
    config.security = security;
    // This entry point takes the time limit as an argument, so the test waits 300 ms in each round
    // rather than the 30 s of kConnectLimit.
    auto session = detail::connect_within(config, kPassword, std::chrono::milliseconds(300));
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().to_string(),
              "imap: connecting to 127.0.0.1:" + std::to_string(server.port()) + " timed out after 300ms");
  }
  EXPECT_EQ(limit_text(kConnectLimit), "30s");
}

TEST(Connect, RefusesWithoutTouchingTheNetwork) {
  // The .invalid domain is reserved and does not resolve, so getting the STARTTLS message shows
  // that the refusal comes before any lookup.
  ImapConfig config{"unreachable.invalid", 143, ConnectionSecurity::StartTls, "user"};
  EXPECT_EQ(connect(config, kPassword).error().to_string(),
            "IMAP STARTTLS is not supported yet; use implicit TLS (port 993)");
  config.security = ConnectionSecurity::Tls;
  // An empty name, a space and an empty label between two dots each fail the name check, and the
  // message repeats the host as given.
  for (const char* host : {"", "has space", "a..b"}) {
    config.host = host;
    EXPECT_EQ(connect(config, kPassword).error().to_string(),
              std::string("invalid IMAP host '") + host + "': invalid dns name");
  }
  config.security = ConnectionSecurity::None;
  config.host = "";
  EXPECT_EQ(connect_inner(config, kPassword).error().kind(), Kind::Io);
}

TEST(Retry, StopsAtTheFirstSuccessOrAfterTheLastAttempt) {
  int calls = 0;
  auto always_fails = [&]() -> Result<int> {
    ++calls;
    return std::unexpected(core::provider::ProviderError::other("attempt " + std::to_string(calls)));
  };
  // The first argument counts repeats after the first attempt: 9 gives 10 calls. The error
  // returned is the last one, hence "attempt 10".
  EXPECT_EQ(retry(9, std::chrono::milliseconds(1), always_fails).error().detail(), "attempt 10");
  EXPECT_EQ(calls, 10);
  calls = 0;
  auto tenth_succeeds = [&]() -> Result<int> {
    // Nine failures and then a success use up exactly the permitted attempts, which would catch a
    // count that is one short.
    if (++calls < 10) return std::unexpected(core::provider::ProviderError::other("no"));
    return calls;
  };
  EXPECT_EQ(retry(9, std::chrono::milliseconds(1), tenth_succeeds), 10);
  calls = 0;
  EXPECT_EQ(retry(9, std::chrono::milliseconds(1), [&]() -> Result<int> { return ++calls; }), 1);
}

TEST(Login, QuotesThePasswordAndRefusesLineBreaks) {
  {
    // The password a"b\c must arrive with a backslash before its quote and its backslash, as an
    // IMAP quoted string requires; otherwise the string would end at the inner quote.
    FakeImapServer server({FakeImapServer::send("* OK hi\r\n"), FakeImapServer::expect(R"(LOGIN "user" "a\"b\\c")"),
                           FakeImapServer::send("{tag} OK in\r\n")});
    EXPECT_TRUE(connect_inner(server.config(), AuthSecret{AuthSecret::Password{"a\"b\\c"}}));
    EXPECT_EQ(server.mismatches(), std::vector<std::string>{});
  }
  {
    FakeImapServer server({FakeImapServer::send("* OK hi\r\n")});
    // A quoted string cannot hold a line break, which would end the command early. The script
    // expects no LOGIN, and the empty received list below proves that nothing was sent.
    auto session = connect_inner(server.config(), AuthSecret{AuthSecret::Password{"pass\nword"}});
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().to_string(), "authentication failed: imap: validate: invalid character in input: '\n'");
    EXPECT_EQ(server.received(), std::vector<std::string>{});
  }
  {
    FakeImapServer server({FakeImapServer::send("* OK hi\r\n"), FakeImapServer::expect(R"(LOGIN "user" "secret")"),
                           FakeImapServer::close()});
    auto session = connect_inner(server.config(), kPassword);
    ASSERT_FALSE(session);
    // A connection lost while the login is pending still counts as an authentication failure, with
    // the cause behind the prefix.
    EXPECT_EQ(session.error().to_string(), "authentication failed: imap: connection lost");
  }
}

TEST(Login, Xoauth2AnswersEveryChallengeWithTheSameLine) {
  // base64 of "user=me@example.org\x01auth=Bearer tok\x01\x01"
  const std::string line = "dXNlcj1tZUBleGFtcGxlLm9yZwFhdXRoPUJlYXJlciB0b2sBAQ==";
  // The first challenge is an empty "+", the second carries data, and the client must answer both
  // with the same line before the server sends its tagged NO.
  FakeImapServer server({FakeImapServer::send("* OK hi\r\n"), FakeImapServer::expect("AUTHENTICATE XOAUTH2"),
                         FakeImapServer::send("+\r\n"), FakeImapServer::expect_line(line),
                         FakeImapServer::send("+ eyJzdGF0dXMiOiI0MDEifQ==\r\n"), FakeImapServer::expect_line(line),
                         FakeImapServer::send("{tag} NO [AUTHENTICATIONFAILED] bad token\r\n")});
  auto session = connect_inner(server.config(), AuthSecret{AuthSecret::OAuth2{"me@example.org", "tok"}});
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().kind(), Kind::Auth);
  EXPECT_EQ(server.mismatches(), std::vector<std::string>{});
}

TEST(Login, Xoauth2ChallengeThatIsNotBase64) {
  FakeImapServer server({FakeImapServer::send("* OK hi\r\n"), FakeImapServer::expect("AUTHENTICATE XOAUTH2"),
                         FakeImapServer::send("+ !!!\r\n")});
  auto session = connect_inner(server.config(), AuthSecret{AuthSecret::OAuth2{"me", "tok"}});
  ASSERT_FALSE(session);
  // Just the start is compared, because the decoder's own reason follows the dash.
  EXPECT_TRUE(session.error().to_string().starts_with(
      "authentication failed: imap: parse: unable to parse authentication response: !!! - "))
      << session.error().to_string();
}

TEST(Select, OddButLegalRepliesAndAnUntaggedNo) {
  // Keywords and the code name come in lower case, and a FETCH that was not asked for sits among
  // the replies; select has to accept all of this.
  with_session({FakeImapServer::expect("SELECT \"INBOX\""),
                FakeImapServer::send("* 3 exists\r\n* ok [uidvalidity 7] v\r\n* 1 FETCH (FLAGS (\\Seen))\r\n"
                                     "{tag} ok [READ-WRITE] done\r\n"),
                FakeImapServer::expect("SELECT \"INBOX\""),
                FakeImapServer::send("* NO [ALERT] quota exceeded\r\n{tag} OK done\r\n")},
               [](ImapSession& s) {
                 // 7 is the UIDVALIDITY from the bracketed code; no UIDNEXT was sent, so the
                 // second number is 0.
                 EXPECT_EQ(s.select("INBOX"), SelectPair(7, 0));
                 // An untagged NO makes select fail even though the tagged completion is OK.
                 EXPECT_EQ(s.select("INBOX").error().to_string(),
                           "imap: no response: code: Some(\"ALERT\"), info: Some(\"quota exceeded\")");
               });
}

TEST(Fetch, KeepsOnlyResponsesWithUidAndDataAndSurvivesUnsolicitedOnes) {
  with_session(selected("\"INBOX\"", {FakeImapServer::expect("UID FETCH 3,1 (FLAGS BODY.PEEK[])"),
                                      FakeImapServer::send("* 9 FETCH (FLAGS (\\Deleted))\r\n"
                                                           "* 1 FETCH (UID 3 FLAGS (\\Seen) BODY[] {4}\r\nabcd)\r\n"
                                                           "* 2 EXISTS\r\n"
                                                           "* 2 FETCH (UID 1 FLAGS () BODY[] NIL)\r\n"
                                                           "{tag} OK done\r\n")}),
               [](ImapSession& s) {
                 const std::vector<std::uint32_t> uids = {3, 1};
                 auto got = s.uid_fetch_bodies("INBOX", uids);
                 ASSERT_TRUE(got) << got.error().to_string();
                 // Of the three FETCH responses, sequence 9 has no UID and UID 1 has NIL for its
                 // body, so both are dropped. UID 3 stays, with the 4 bytes of its literal; the
                 // closing parenthesis after them is not part of it.
                 EXPECT_EQ(*got, (std::vector<FetchedMessage>{{3, true, "abcd"}}));
               });
}

TEST(Fetch, DropMidLiteralIsConnectionLostAndNoPartialResult) {
  // The literal announces 100 bytes and 12 arrive before the close. The reader keeps waiting for
  // the rest, so no FETCH response is produced and the caller gets the error instead of a
  // shortened header.
  with_session(selected("\"INBOX\"", {FakeImapServer::expect("UID FETCH 1 (FLAGS BODY.PEEK[HEADER])"),
                                      FakeImapServer::send("* 1 FETCH (UID 1 BODY[HEADER] {100}\r\nSubject: tru"),
                                      FakeImapServer::close()}),
               [](ImapSession& s) {
                 const std::vector<std::uint32_t> uids = {1};
                 EXPECT_EQ(s.uid_fetch_headers("INBOX", uids).error().to_string(), "imap: connection lost");
               });
}

TEST(Fetch, EmptyUidListSendsNothing) {
  const auto sent = with_session({}, [](ImapSession& s) {
    // No UIDs means no work: the calls succeed without even selecting the folder, so the name
    // "Missing" does not reach the server.
    EXPECT_EQ(s.uid_fetch_flags("Missing", {})->size(), 0u);
    EXPECT_EQ(s.uid_fetch_headers("Missing", {})->size(), 0u);
    EXPECT_EQ(s.uid_fetch_bodies("Missing", {})->size(), 0u);
  });
  EXPECT_EQ(sent, std::vector<std::string>{});
}

TEST(Search, MergesRepeatsAndSortsAndFailsOnNoAfterData) {
  with_session(selected("\"INBOX\"", {FakeImapServer::expect("UID SEARCH ALL"),
                                      FakeImapServer::send("* SEARCH 5 3\r\n* SEARCH 3 9\r\n{tag} OK done\r\n"),
                                      FakeImapServer::expect("UID SEARCH ALL"),
                                      FakeImapServer::send("* SEARCH 1\r\n{tag} BAD no\r\n")}),
               [](ImapSession& s) {
                 // "5 3" and "3 9" are joined, sorted and freed of the repeated 3.
                 EXPECT_EQ(s.uid_search_all("INBOX"), (std::vector<std::uint32_t>{3, 5, 9}));
                 // The 1 received before the BAD is discarded: a failed completion outweighs data
                 // that came ahead of it.
                 EXPECT_EQ(s.uid_search_all("INBOX").error().to_string(),
                           "imap: bad response: code: None, info: Some(\"no\")");
               });
}

TEST(ListFolders, SkipsNoselectNormalisesInboxKeepsDuplicates) {
  with_session({FakeImapServer::expect("LIST \"\" *"),
                FakeImapServer::send("* LIST (\\Noselect \\HasChildren) \"/\" \"[Gmail]\"\r\n"
                                     "* LIST (\\HasNoChildren) \"/\" inbox\r\n"
                                     "* LIST (\\HasNoChildren \\Sent) \"/\" \"[Gmail]/Sent Mail\"\r\n"
                                     "* LIST () \"/\" Inbox/Archive\r\n* LIST () \"/\" Inbox/Archive\r\n"
                                     "{tag} OK done\r\n"),
                FakeImapServer::expect("LIST \"\" \"\""), FakeImapServer::send("* LIST (\\Noselect) NIL \"\"\r\n{tag} OK\r\n"),
                FakeImapServer::expect("LIST \"\" \"\""), FakeImapServer::send("* LIST (\\Noselect) \".\" \"\"\r\n{tag} OK\r\n")},
               [](ImapSession& s) {
                 // The \Noselect entry is left out. The name inbox becomes "INBOX", but
                 // "Inbox/Archive" keeps its spelling because INBOX is just its first part. The
                 // two equal entries both remain.
                 EXPECT_EQ(s.list_folders(), (std::vector<FolderInfo>{{"INBOX", FolderKind::Inbox},
                                                                      {"[Gmail]/Sent Mail", FolderKind::Sent},
                                                                      {"Inbox/Archive", FolderKind::Other},
                                                                      {"Inbox/Archive", FolderKind::Other}}));
                 // value() takes off the Result, leaving the optional: NIL is a successful answer
                 // that holds no delimiter, not an error.
                 EXPECT_EQ(s.hierarchy_delimiter().value(), std::optional<char32_t>());
                 EXPECT_EQ(s.hierarchy_delimiter().value(), std::optional<char32_t>(U'.'));
               });
}

TEST(StoreSeen, RefusedOrUnansweredChangeIsAFailure) {
  // The second STORE gets no answer at all, and the close counts as a failure because the client
  // cannot know whether the change was made. UID 0 goes out as given.
  const auto sent = with_session(
      selected("\"INBOX\"", {FakeImapServer::expect("UID STORE 42 +FLAGS (\\Seen)"),
                             FakeImapServer::send("{tag} NO [CANNOT] read-only\r\n"),
                             FakeImapServer::expect("UID STORE 0 -FLAGS (\\Seen)"), FakeImapServer::close()}),
      [](ImapSession& s) {
        EXPECT_EQ(failure(s.uid_store_seen("INBOX", 42, true)),
                  "imap: no response: code: Some(\"CANNOT\"), info: Some(\"read-only\")");
        EXPECT_EQ(failure(s.uid_store_seen("INBOX", 0, false)), "imap: connection lost");
      });
  EXPECT_EQ(sent.size(), 3u);
}

TEST(Delete, ExpungesOnlyTheUidWhenUidplusIsThere) {
  // CAPABILITY is asked before the message is touched, and its UIDPLUS decides that UID EXPUNGE is
  // sent instead of a plain EXPUNGE, which would also remove other messages flagged \Deleted. The
  // UID is the largest 32-bit value, so a signed conversion on the way would show up as a negative
  // number.
  with_session(selected("\"INBOX\"", {FakeImapServer::expect("CAPABILITY"),
                                      FakeImapServer::send("* CAPABILITY IMAP4rev1 UIDPLUS\r\n{tag} OK\r\n"),
                                      FakeImapServer::expect("UID STORE 4294967295 +FLAGS (\\Deleted)"),
                                      FakeImapServer::send("{tag} OK\r\n"),
                                      FakeImapServer::expect("UID EXPUNGE 4294967295"),
                                      FakeImapServer::send("* 1 EXPUNGE\r\n{tag} OK\r\n")}),
               [](ImapSession& s) { EXPECT_EQ(failure(s.uid_delete("INBOX", 4294967295u)), "success"); });
}

TEST(Delete, FallsBackToExpungeAndStopsAtARefusedFlag) {
  // Without UIDPLUS the plain EXPUNGE is used. The second call asks for the capabilities again, so
  // the script has to answer CAPABILITY twice, and it holds no EXPUNGE after the refused STORE.
  with_session(selected("\"INBOX\"", {FakeImapServer::expect("CAPABILITY"),
                                      FakeImapServer::send("* CAPABILITY IMAP4rev1\r\n{tag} OK\r\n"),
                                      FakeImapServer::expect("UID STORE 5 +FLAGS (\\Deleted)"),
                                      FakeImapServer::send("{tag} OK\r\n"), FakeImapServer::expect("EXPUNGE"),
                                      FakeImapServer::send("{tag} NO failed\r\n"),
                                      FakeImapServer::expect("CAPABILITY"),
                                      FakeImapServer::send("* CAPABILITY IMAP4rev1\r\n{tag} OK\r\n"),
                                      FakeImapServer::expect("UID STORE 5 +FLAGS (\\Deleted)"),
                                      FakeImapServer::send("{tag} NO nope\r\n")}),
               [](ImapSession& s) {
                 EXPECT_EQ(failure(s.uid_delete("INBOX", 5)), "imap: no response: code: None, info: Some(\"failed\")");
                 // Here the STORE itself is refused; an EXPUNGE would then not remove this message
                 // but could remove others.
                 EXPECT_EQ(failure(s.uid_delete("INBOX", 5)), "imap: no response: code: None, info: Some(\"nope\")");
               });
}

TEST(Select, AFolderIsSelectedOnceUntilAnotherOneOrAnExplicitSelect) {
  const auto sent = with_session(
      selected("\"INBOX\"", {FakeImapServer::expect("UID SEARCH ALL"), FakeImapServer::send("{tag} OK\r\n"),
                             FakeImapServer::expect("UID FETCH 1 FLAGS"), FakeImapServer::send("{tag} OK\r\n"),
                             FakeImapServer::expect("SELECT \"Work\""), FakeImapServer::send("{tag} OK\r\n"),
                             FakeImapServer::expect("UID SEARCH ALL"), FakeImapServer::send("{tag} OK\r\n"),
                             FakeImapServer::expect("SELECT \"Work\""),
                             FakeImapServer::send("* OK [UIDVALIDITY 7] x\r\n{tag} OK\r\n"),
                             FakeImapServer::expect("SELECT \"INBOX\""), FakeImapServer::send("{tag} NO gone\r\n"),
                             FakeImapServer::expect("SELECT \"INBOX\""), FakeImapServer::send("{tag} OK\r\n"),
                             FakeImapServer::expect("UID SEARCH ALL"), FakeImapServer::send("{tag} OK\r\n")}),
      [](ImapSession& s) {
        const std::uint32_t one[] = {1};
        EXPECT_TRUE(s.uid_search_all("INBOX"));
        EXPECT_TRUE(s.uid_fetch_flags("INBOX", one));
        EXPECT_TRUE(s.uid_search_all("Work"));
        EXPECT_EQ(s.select("Work").value().first, 7u);  // always asks: the caller wants fresh state
        EXPECT_FALSE(s.uid_search_all("INBOX"));        // a failed SELECT selects nothing...
        EXPECT_TRUE(s.uid_search_all("INBOX"));         // ...so the next operation selects again
      });
  // Five SELECT commands, three searches and one fetch.
  EXPECT_EQ(sent.size(), 9u);
}

TEST(Move, BadTargetIsRefusedAfterTheSelectAndBadFolderBeforeIt) {
  const auto sent = with_session(selected("\"INBOX\"", {}), [](ImapSession& s) {
    // The folder is valid, so it is selected first, and the target is checked after that.
    EXPECT_EQ(failure(s.uid_move("INBOX", 1, "a\nb")), "imap: validate: invalid character in input: '\n'");
    // A carriage return is refused like a line feed, and in the folder name it fails before a
    // SELECT is sent.
    EXPECT_EQ(failure(s.uid_move("IN\rBOX", 1, "Trash")), "imap: validate: invalid character in input: '\r'");
    EXPECT_EQ(failure(s.uid_store_seen("IN\rBOX", 1, true)), "imap: validate: invalid character in input: '\r'");
    EXPECT_EQ(failure(s.rename("ok", "bad\rname")), "imap: validate: invalid character in input: '\r'");
  });
  EXPECT_EQ(sent, std::vector<std::string>{"SELECT \"INBOX\""});
}

TEST(Append, AnnouncesTheLiteralAndSendsTheBytesUnchanged) {
  // 10 bytes of header, 4 of line breaks and 5 of body make the 19 announced below. The body ends
  // in a bare line feed to show that it is not turned into CRLF.
  const std::string message = "Subject: x\r\n\r\nbody\n";
  // The server reads 2 bytes more than announced, 21 for 19 and 2 for 0, because the CRLF that
  // ends the command follows the literal. The third APPEND is refused before any "+", so no bytes
  // follow it.
  const auto sent = with_session(
      {FakeImapServer::expect("APPEND \"Sent\" (\\Seen) {19}"), FakeImapServer::send("+ go\r\n"),
       FakeImapServer::read_bytes(21), FakeImapServer::send("{tag} OK [APPENDUID 1 5] done\r\n"),
       FakeImapServer::expect("APPEND \"INBOX\" {0}"), FakeImapServer::send("+ go\r\n"),
       FakeImapServer::read_bytes(2), FakeImapServer::send("{tag} OK done\r\n"),
       FakeImapServer::expect("APPEND \"Nope\" {0}"),
       FakeImapServer::send("{tag} NO [TRYCREATE] Mailbox doesn't exist\r\n")},
      [&](ImapSession& s) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.data());
        EXPECT_EQ(failure(s.append("Sent", {bytes, message.size()}, true)), "success");
        EXPECT_EQ(failure(s.append("INBOX", {}, false)), "success");
        // This refusal is reported with a fixed text, without the server's code or message.
        EXPECT_EQ(failure(s.append("Nope", {}, false)), "imap: could not append mail to mailbox");
      });
  ASSERT_GE(sent.size(), 4u);
  // Literal data is recorded as entries too: index 0 is the first APPEND, 1 its bytes, 2 the
  // second APPEND and 3 its closing CRLF.
  EXPECT_EQ(sent[1], message + "\r\n");
  EXPECT_EQ(sent[3], "\r\n");
}

TEST(FolderChanges, SendQuotedNamesAndReportRefusals) {
  with_session({FakeImapServer::expect("CREATE \"a\\\"b\\\\c/d\""), FakeImapServer::send("{tag} OK\r\n"),
                FakeImapServer::expect("RENAME \"Old\" \"New\""), FakeImapServer::send("{tag} OK\r\n"),
                FakeImapServer::expect("DELETE \"INBOX\""),
                FakeImapServer::send("{tag} NO [CANNOT] INBOX can't be deleted.\r\n"),
                FakeImapServer::expect("CREATE \"x\""), FakeImapServer::send("* BYE shutting down\r\n"),
                FakeImapServer::close()},
               [](ImapSession& s) {
                 EXPECT_EQ(failure(s.create("a\"b\\c/d")), "success");
                 EXPECT_EQ(failure(s.rename("Old", "New")), "success");
                 EXPECT_EQ(failure(s.delete_folder("INBOX")),
                           "imap: no response: code: Some(\"CANNOT\"), info: Some(\"INBOX can't be deleted.\")");
                 // The BYE is untagged and completes nothing, so create reports the close that
                 // follows, not the BYE text.
                 EXPECT_EQ(failure(s.create("x")), "imap: connection lost");
               });
}

TEST(Tls, ChecksTheChainAndTheNameOrAddress) {
  // alt_names is what the certificate vouches for, and host is what the client is told to connect
  // to.
  struct Case {
    const char* alt_names;
    const char* host;
    const char* outcome;  // "ok" or a piece of the error
  };
  // A numeric host is matched with the IP entries and a name with the DNS entries: the last case
  // fails although its certificate lists the loopback address.
  const std::vector<Case> cases = {
      {"DNS:localhost,IP:127.0.0.1", "127.0.0.1", "ok"},
      {"DNS:localhost", "localhost", "ok"},
      {"IP:127.0.0.2", "127.0.0.1", "certificate verify failed: IP address mismatch"},
      {"DNS:other.example,IP:127.0.0.1", "localhost", "certificate verify failed: hostname mismatch"},
  };
  for (const auto& c : cases) {
    const auto cert = testing::TestCertificate::self_signed(c.alt_names);
    // The self-signed certificate is its own anchor, so the chain holds in every case and just the
    // name check decides the outcome.
    tls::replace_anchors_for_testing(cert.cert_pem);
    FakeImapServer server(FakeImapServer::logged_in({}), cert);
    ImapConfig config{c.host, server.port(), ConnectionSecurity::Tls, "user"};
    auto session = connect_inner(config, kPassword);
    const std::string outcome = session ? "ok" : session.error().to_string();
    EXPECT_NE(outcome.find(c.outcome), std::string::npos) << c.alt_names << " / " << c.host << ": " << outcome;
  }
  // A certificate that the anchors do not lead to.
  const auto cert = testing::TestCertificate::self_signed("IP:127.0.0.1");
  // The anchor is a second certificate, made separately for the same address, so the name would
  // match and just the chain can fail.
  tls::replace_anchors_for_testing(testing::TestCertificate::self_signed("IP:127.0.0.1").cert_pem);
  FakeImapServer server(FakeImapServer::logged_in({}), cert);
  auto session = connect_inner({"127.0.0.1", server.port(), ConnectionSecurity::Tls, "user"}, kPassword);
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().kind(), Kind::Io);
  EXPECT_NE(session.error().to_string().find("certificate verify failed"), std::string::npos);
}

TEST(Tls, DropMidLiteralThenWritesToTheClosedConnection) {
  const auto cert = testing::TestCertificate::self_signed("IP:127.0.0.1");
  tls::replace_anchors_for_testing(cert.cert_pem);
  // The same drop as in the plain test, now through TLS: 3 of 100 bytes arrive, and the result
  // must be the same "connection lost".
  FakeImapServer server(
      FakeImapServer::logged_in(selected("\"INBOX\"", {FakeImapServer::expect("UID FETCH 1 (FLAGS BODY.PEEK[HEADER])"),
                                                        FakeImapServer::send("* 1 FETCH (UID 1 BODY[HEADER] {100}\r\nSub"),
                                                        FakeImapServer::close()})),
      cert);
  auto session = connect_inner({"127.0.0.1", server.port(), ConnectionSecurity::Tls, "user"}, kPassword);
  ASSERT_TRUE(session) << session.error().to_string();
  const std::vector<std::uint32_t> uids = {1};
  EXPECT_EQ((*session)->uid_fetch_headers("INBOX", uids).error().to_string(), "imap: connection lost");
  // Writing to a peer that has gone is an error value, not SIGPIPE.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE((*session)->create("x"));
}

}  // namespace
}  // namespace vandorelle::providers::imap::client
