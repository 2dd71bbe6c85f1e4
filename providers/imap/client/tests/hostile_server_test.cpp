// Servers that misbehave on purpose: every exchange still ends, in bounded
// time, with a result or a clear error.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "providers/imap/client/connect.hpp"
#include "providers/imap/client/tests/support/fake_imap_server.hpp"

namespace vandorelle::providers::imap::client {
namespace {

using core::model::AuthSecret;
using testing::FakeImapServer;
using Step = FakeImapServer::Step;
using std::chrono::milliseconds;

// Plays scripted replies to a real client session and compares what comes out as plain strings.
// Each test builds a list of steps, and `outcome` starts a fake server on it, connects, and hands
// the session to an operation. Small helpers flatten values and errors into text, so one expected
// string covers both success and failure. The idle limit is passed in per test, which lets the
// timeout tests run in milliseconds while the others use the client's normal limit.
const AuthSecret kPassword{AuthSecret::Password{"secret"}};
// Far above what any answer here takes, so only a stuck client runs into it.
constexpr milliseconds kGenerous{10000};

// Logs in to a server playing `script` and returns what `op` makes of the session.
std::string outcome(std::vector<Step> script, milliseconds idle_limit,
                    const std::function<std::string(ImapSession&)>& op) {
  // Declared before the session, so it is destroyed after it and the client never outlives its
  // peer.
  FakeImapServer server(std::move(script));
  auto session = detail::connect_within(server.config(), kPassword, kGenerous, idle_limit);
  // The prefix keeps a failed connection or login from passing for an error of the operation under
  // test.
  if (!session) return "connect: " + session.error().to_string();
  return op(**session);
}

// Callers name T explicitly, because it cannot be deduced from a lambda passed where a
// std::function is expected.
template <typename T>
std::string shown(const Result<T>& r, const std::function<std::string(const T&)>& value) {
  return r ? value(*r) : r.error().to_string();
}

std::string select_inbox(ImapSession& s) {
  return shown<SelectPair>(s.select("INBOX"), [](const SelectPair& p) { return fmt::format("{} {}", p.first, p.second); });
}

// The semicolon after each name makes order and exact endings visible; an empty list gives an
// empty string.
std::string folder_names(ImapSession& s) {
  return shown<std::vector<FolderInfo>>(s.list_folders(), [](const std::vector<FolderInfo>& folders) {
    std::string names;
    for (const auto& f : folders) names += f.name + ";";
    return names;
  });
}

std::string create_x(ImapSession& s) {
  auto done = s.create("x");
  return done ? std::string("success") : done.error().to_string();
}

TEST(HostileServer, EachOddReplyEndsWithAResultOrAClearError) {
  struct Case {
    const char* what;
    std::vector<Step> script;  // after the login
    std::function<std::string(ImapSession&)> op;
    std::string expected;
  };
  // In the first case only UIDNEXT is sent, so the pair reads "0 9". The oversized UIDVALIDITY is
  // 2^32, which would become 0 if it were cut to 32 bits, so an error is expected instead. The
  // long refusal has 100 * 1024 = 102400 bytes of text, of which the error may quote just 300.
  const std::vector<Case> cases = {
      {"status texts ending in a literal announcement",
       {FakeImapServer::expect("SELECT \"INBOX\""),
        FakeImapServer::send("* OK [ALERT] please read {5}\r\n* OK [UIDNEXT 9] n\r\n{tag} OK [READ-WRITE] done {5}\r\n")},
       select_inbox, "0 9"},
      {"unquoted folder names holding brackets",
       {FakeImapServer::expect("LIST \"\" *"),
        FakeImapServer::send("* LIST (\\HasNoChildren) \"/\" brackets]\r\n* LIST () \"/\" a[b\r\n{tag} OK\r\n")},
       folder_names, "brackets];a[b;"},
      {"a UIDVALIDITY beyond 32 bits",
       {FakeImapServer::expect("SELECT \"INBOX\""),
        FakeImapServer::send("* OK [UIDVALIDITY 4294967296] v\r\n{tag} OK done\r\n")},
       select_inbox, R"(imap: io: number out of range during parsing of "* OK [UIDVALIDITY 4294967296] v\r\n")"},
      {"a 100 KB refusal",
       {FakeImapServer::expect("CREATE \"x\""), FakeImapServer::send("{tag} NO " + std::string(100 * 1024, 'n') + "\r\n")},
       create_x, "imap: no response: code: None, info: Some(\"" + std::string(300, 'n') + "\" (first 300 of 102400 bytes))"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(FakeImapServer::logged_in(c.script), kIdleLimit, c.op), c.expected) << c.what;
  }
}

TEST(HostileServer, GreetingAndLoginTextEndingInALiteralAnnouncement) {
  // The greeting and login are written out here because they are the replies under test. If any
  // "{5}" were taken for a literal, the client would wait for, or swallow, five more bytes and the
  // exchange would go out of step.
  const std::vector<Step> script = {
      FakeImapServer::send("* OK [ALERT] please read {5}\r\n"), FakeImapServer::expect(R"(LOGIN "user" "secret")"),
      FakeImapServer::send("{tag} OK [CAPABILITY IMAP4rev1] logged in {5}\r\n"),
      FakeImapServer::expect("LIST \"\" \"\""), FakeImapServer::send("* LIST () \".\" \"\"\r\n{tag} OK {5}\r\n")};
  EXPECT_EQ(outcome(script, kIdleLimit,
                    [](ImapSession& s) {
                      // The result wraps an optional: '?' would show a server without a delimiter,
                      // as opposed to a failed request.
                      auto d = s.hierarchy_delimiter();
                      return d ? std::string(1, static_cast<char>(d->value_or(U'?'))) : d.error().to_string();
                    }),
            ".");
}

TEST(HostileServer, ASilentServerEndsTheOperationAfterTheIdleLimit) {
  const milliseconds limit{300};
  // The message names the configured limit, not the time measured, so it can be compared exactly.
  const std::string timed_out = "imap: waiting for the server timed out after 300ms";
  // Silent from the start of the operation, and half-way through its replies.
  EXPECT_EQ(outcome(FakeImapServer::logged_in({FakeImapServer::expect("SELECT \"INBOX\""), FakeImapServer::hang()}),
                    limit, select_inbox),
            timed_out);
  // Ten literal bytes are announced and three arrive, so the client is stuck inside a literal
  // rather than between lines.
  EXPECT_EQ(outcome(FakeImapServer::logged_in({FakeImapServer::expect("LIST \"\" *"),
                                               FakeImapServer::send("* LIST () \"/\" {10}\r\nabc"),
                                               FakeImapServer::hang()}),
                    limit, folder_names),
            timed_out);
  // A server that stops reading: the message cannot all be written.
  const std::string message(32u << 20, 'm');
  // 32 << 20 is 33554432, the size the APPEND command must announce; change both together. The
  // 2000 ms pause far exceeds the 300 ms limit, so the client has to give up before the script
  // ends.
  EXPECT_EQ(outcome(FakeImapServer::logged_in({FakeImapServer::expect("APPEND \"INBOX\" {33554432}"),
                                               FakeImapServer::send("+ go\r\n"), FakeImapServer::pause(2000)}),
                    limit,
                    [&](ImapSession& s) {
                      // The bytes are a view into `message`, which stays alive because `outcome`
                      // returns only after the operation is done.
                      auto done = s.append("INBOX", {reinterpret_cast<const std::uint8_t*>(message.data()),
                                                     message.size()}, false);
                      return done ? std::string("success") : done.error().to_string();
                    }),
            timed_out);
  // Whole seconds are written as "30s", and the description lacks the "imap: " prefix that the
  // full error text carries.
  EXPECT_EQ(ImapError::idle_timeout(kIdleLimit).description(), "waiting for the server timed out after 30s");
}

TEST(HostileServer, TheIdleLimitCountsSilenceNotTheWholeOperation) {
  // Replies trickle in for longer than the limit, never pausing for long.
  std::vector<Step> script = {FakeImapServer::expect("LIST \"\" *")};
  // Six pauses of 250 ms add up to 1500 ms, beyond the 1000 ms limit, while each one alone stays
  // at a quarter of it. A limit on the whole operation would fail here. Keep both relations when
  // changing the numbers, with room for a slow machine.
  for (int i = 0; i < 6; ++i) {
    script.push_back(FakeImapServer::send(fmt::format("* LIST () \"/\" f{}\r\n", i)));
    script.push_back(FakeImapServer::pause(250));
  }
  script.push_back(FakeImapServer::send("{tag} OK\r\n"));
  EXPECT_EQ(outcome(FakeImapServer::logged_in(script), milliseconds(1000), folder_names), "f0;f1;f2;f3;f4;f5;");
}

}  // namespace
}  // namespace vandorelle::providers::imap::client
