// The sample messages and the seeding steps over a scripted session.
#include "config/seed_inbox.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "mailer/builder.hpp"

namespace vandorelle::config::seed_inbox {
namespace {

using core::model::EmailAddress;
using core::provider::ProviderError;
using core::provider::Result;
using core::provider::Status;
using namespace providers::imap::client;

// The mailbox owner handed to the samples; the checks below tell sent from received messages by
// this address.
const EmailAddress kMe{"test@example.com", "Test User"};

std::string domain_of(const std::string& address) { return address.substr(address.find('@') + 1); }

TEST(Fixtures, EightSamplesOfTheirShapes) {
  auto samples = fixtures(kMe);
  ASSERT_EQ(samples.size(), 8u);
  const std::vector<std::string> subjects = {"Lunch this week?",       "Re: Lunch this week?", "Re: Lunch this week?",
                                             "Notes from today's meeting", "Q3 planning doc", "Your Weekly Digest",
                                             "Booking confirmation",   "Your e-ticket"};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto& m = samples[i];
    EXPECT_EQ(m.subject, subjects[i]);
    EXPECT_EQ(m.to.size(), 1u);
    EXPECT_TRUE(m.cc.empty() && m.references.empty() && m.attachments.empty() && !m.in_reply_to);
    // Sample 1 is the owner's own reply, and sample 5 goes to an alias instead of the owner. The
    // other six are addressed to the owner.
    bool from_me = i == 1, to_me = i != 1 && i != 5;
    EXPECT_EQ(m.from.address == kMe.address, from_me) << i;
    EXPECT_EQ(m.to[0].address == kMe.address, to_me) << i;
    // Each address is either the owner's, with the owner's display name, or lies under the
    // reserved .example domain, so no sample can name a real mailbox.
    for (const auto* a : {&m.from, &m.to[0]}) {
      if (a->address == kMe.address) {
        EXPECT_EQ(a->display_name, kMe.display_name);
      } else {
        EXPECT_TRUE(a->address.ends_with(".example")) << a->address;
      }
    }
    // The seeding sends built messages, so each sample must also be accepted by the mail builder.
    EXPECT_TRUE(mailer::build_message(m).has_value()) << i;
  }
  // One first colleague across the lunch thread, who signs the first message.
  EXPECT_EQ(samples[0].from.address, samples[1].to[0].address);
  EXPECT_EQ(samples[0].from.address, samples[2].from.address);
  EXPECT_EQ(samples[0].from.display_name, samples[2].from.display_name);
  // Takes the text before the first space. A name without a space gives npos as the length, and
  // the full name is used.
  auto first_name = samples[0].from.display_name->substr(0, samples[0].from.display_name->find(' '));
  EXPECT_EQ(samples[0].body, "Hey! Are you free for lunch on Thursday? — " + first_name);
  EXPECT_TRUE(samples[4].from.display_name->ends_with(" (Work)"));
  // Newsletter to a masked alias of its own domain.
  EXPECT_EQ(samples[5].from.display_name, "Weekly Digest");
  EXPECT_TRUE(samples[5].from.address.starts_with("news@"));
  EXPECT_EQ(samples[5].to[0].address, "masked-42@" + domain_of(samples[5].from.address));
  EXPECT_EQ(samples[5].to[0].display_name, std::nullopt);
  // Travel company: sibling domains differing only in the service word.
  auto ticket = domain_of(samples[6].from.address), service = domain_of(samples[7].from.address);
  EXPECT_TRUE(samples[6].from.address.starts_with("noreply@") && samples[7].from.address.starts_with("noreply@"));
  EXPECT_TRUE(ticket.starts_with("ticket-") && service.starts_with("service-"));
  // "ticket-" has 7 characters and "service-" has 8. With the prefixes cut off, ticket-x.example
  // and service-x.example both leave x.example.
  EXPECT_EQ(ticket.substr(7), service.substr(8));
  EXPECT_EQ(samples[6].from.display_name, samples[7].from.display_name);
}

// What the scripted session answers, and what reached it. It outlives the
// session, which the seeding drops when it ends.
struct Script {
  // Starts as a successful search with no UIDs, which stands for an empty inbox; a test replaces
  // it to simulate mail already present or a failed search.
  Result<std::vector<std::uint32_t>> search_result = std::vector<std::uint32_t>{};
  std::set<std::size_t> failing_appends;  // 0-based positions of append calls
  std::vector<std::string> appended;      // raw messages that arrived
  // Counts refused calls too, so it can run ahead of the number of messages in appended.
  std::size_t append_calls = 0;
};

// A session that answers only the search and the append, the two operations the seeding needs, and
// writes what happens into the Script. It keeps a reference, so the Script must be declared
// outside the seeding call and outlive it.
class ScriptedSession : public ImapSession {
 public:
  explicit ScriptedSession(Script& script) : script_(script) {}

  Result<std::vector<std::uint32_t>> uid_search_all(std::string_view folder) override {
    EXPECT_EQ(folder, "INBOX");
    return script_.search_result;
  }
  Status append(std::string_view folder, std::span<const std::uint8_t> raw, bool seen) override {
    EXPECT_EQ(folder, "INBOX");
    EXPECT_FALSE(seen);
    // The position is tested and then advanced even for a refused call. With {2}, calls 0 and 1
    // pass, call 2 is refused, and the next call is number 3.
    if (script_.failing_appends.contains(script_.append_calls++)) {
      return std::unexpected(ProviderError::other("imap: NO quota"));
    }
    // The bytes are copied because the span only borrows them from the caller.
    script_.appended.emplace_back(raw.begin(), raw.end());
    return {};
  }

  Result<std::vector<FolderInfo>> list_folders() override { return unused<std::vector<FolderInfo>>(); }
  Result<SelectPair> select(std::string_view) override { return unused<SelectPair>(); }
  Result<std::vector<FetchedMessage>> uid_fetch_bodies(std::string_view, std::span<const std::uint32_t>) override {
    return unused<std::vector<FetchedMessage>>();
  }
  Result<std::vector<FetchedMessage>> uid_fetch_headers(std::string_view, std::span<const std::uint32_t>) override {
    return unused<std::vector<FetchedMessage>>();
  }
  Result<std::vector<FlagPair>> uid_fetch_flags(std::string_view, std::span<const std::uint32_t>) override {
    return unused<std::vector<FlagPair>>();
  }
  Status uid_store_seen(std::string_view, std::uint32_t, bool) override { return unused<void>(); }
  Status uid_move(std::string_view, std::uint32_t, std::string_view) override { return unused<void>(); }
  Status uid_delete(std::string_view, std::uint32_t) override { return unused<void>(); }
  Status create(std::string_view) override { return unused<void>(); }
  Status rename(std::string_view, std::string_view) override { return unused<void>(); }
  Status delete_folder(std::string_view) override { return unused<void>(); }
  Result<std::optional<char32_t>> hierarchy_delimiter() override { return unused<std::optional<char32_t>>(); }

 private:
  Script& script_;

  // Fails the test without leaving the function, since ADD_FAILURE does not return, and then hands
  // the seeding an error so that it can finish. Returning std::unexpected fits any T, including
  // void.
  template <typename T>
  Result<T> unused() {
    ADD_FAILURE() << "the seeding used an unexpected session operation";
    return std::unexpected(ProviderError::other("unexpected"));
  }
};

// Runs the seeding with a connector that succeeds and yields a session over the given script. The
// result is the count the seeding reports; what arrived is left in the script for the caller to
// inspect.
std::size_t seed(Script& script, const EmailAddress& me = kMe) {
  return detail::seed_with([&]() -> Result<SessionPtr> { return std::make_unique<ScriptedSession>(script); }, me);
}

TEST(SeedWith, AppendsAllEightInOrderToAnEmptyInbox) {
  Script script;
  EXPECT_EQ(seed(script), 8u);
  auto samples = fixtures(kMe);
  ASSERT_EQ(script.appended.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    // The header name in front and the line end behind pin the full subject, so "Lunch this week?"
    // does not match its "Re:" replies.
    EXPECT_NE(script.appended[i].find("Subject: " + samples[i].subject + "\r\n"), std::string::npos) << i;
  }
}

// Checks the reported count and the arrived messages against the same number, so a refused append
// or an unbuildable sample can neither be counted nor stop the ones after it.
TEST(SeedWith, SkipsFailuresAndCountsWhatArrived) {
  struct Case {
    const char* name;
    // Changes the default script of an empty inbox and working appends into the situation under
    // test.
    std::function<void(Script&)> setup;
    EmailAddress me;
    std::size_t count;
  };
  const Case cases[] = {
      {"one append refused", [](Script& s) { s.failing_appends = {2}; }, kMe, 7},
      {"inbox not empty", [](Script& s) { s.search_result = std::vector<std::uint32_t>{4}; }, kMe, 0},
      {"inbox unreadable", [](Script& s) { s.search_result = std::unexpected(ProviderError::other("imap: BAD")); },
       kMe, 0},
      // Seven samples are to or from the mailbox; only the newsletter builds.
      {"mailbox the builder refuses", [](Script&) {}, {"not an address", std::nullopt}, 1},
  };
  for (const auto& c : cases) {
    // A new script per case resets the call counter and the list of arrived messages.
    Script script;
    c.setup(script);
    EXPECT_EQ(seed(script, c.me), c.count) << c.name;
    EXPECT_EQ(script.appended.size(), c.count) << c.name;
  }
}

// Calls the seeding directly, because the helper above always connects. A connector error must end
// in a count of zero.
TEST(SeedWith, ConnectFailureEndsTheSeeding) {
  EXPECT_EQ(detail::seed_with([]() -> Result<SessionPtr> { return std::unexpected(ProviderError::io("refused")); }, kMe),
            0u);
}

TEST(SeedWith, TheRefusedAppendIsTheOnlyOneMissing) {
  Script script;
  script.failing_appends = {2};
  seed(script);
  ASSERT_EQ(script.appended.size(), 7u);
  // Samples 1 and 2 share this subject, so this check alone cannot tell which was refused. The
  // next one does: with sample 2 gone, sample 3 moves up to position 2.
  EXPECT_NE(script.appended[1].find("Subject: Re: Lunch this week?"), std::string::npos);
  EXPECT_NE(script.appended[2].find("Subject: Notes from today's meeting"), std::string::npos);
}

}  // namespace
}  // namespace vandorelle::config::seed_inbox
