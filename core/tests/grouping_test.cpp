/*
 * Checks how messages are sorted into conversations, from finding the correspondents of one
 * message to the order, title, label and identity key of the finished conversations. The helpers
 * build messages from short specs and flatten the result into strings, so that one comparison
 * covers content and order. Hand-written cases pin single rules, and a second, plain
 * implementation of the grouping is compared with group_scoped on seeded random mailboxes. The
 * tests after that call peers_of, title_case, label and identity_key directly.
 */
#include "core/grouping.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "core/domain.hpp"

namespace vandorelle::core::grouping {
namespace {

using model::DateTime;

EmailAddress addr(std::string a, std::optional<std::string> name = std::nullopt) {
  return EmailAddress{std::move(a), std::move(name)};
}

// The owner's address in its plain spelling, which has to match the differently spelled one in
// account().
const EmailAddress kMe = addr("me@lindenhof.org", "Me");

Account account() {
  // The first address has a leading space and upper case on purpose, so the tests depend on own
  // addresses being compared in folded form. The second one shows that an account may own several.
  Account a = Account::create("Home", {addr(" Me@Lindenhof.ORG"), addr("me.too@lindenhof.org")}, {});
  return a;
}

// Lets a test name only the fields it cares about. Designated initialisers must follow the
// declaration order, so reordering the fields breaks the specs below.
struct MessageSpec {
  std::string id = "m";
  EmailAddress from;
  std::vector<EmailAddress> to;
  std::vector<EmailAddress> cc = {};
  std::string folder = "INBOX";
  // The instant in Unix seconds; offset changes only how that instant is written, not when it is.
  std::int64_t at = 0;
  std::int32_t offset = 0;
  bool trashed = false;
};

// Leaves from_me at its default, so a true value found later was set by the code under test.
Message make(const MessageSpec& s) {
  Message m;
  m.id = s.id;
  m.from = s.from;
  m.to = s.to;
  m.cc = s.cc;
  m.folder = s.folder;
  m.date = DateTime::from_unix(s.at, s.offset);
  m.is_trashed = s.trashed;
  return m;
}

std::vector<Message> make_all(std::initializer_list<MessageSpec> specs) {
  std::vector<Message> out;
  for (const auto& s : specs) out.push_back(make(s));
  return out;
}

// Works on whatever range holds items with an id, so results and the reference's plain vectors can
// be compared alike.
template <typename Messages>
std::vector<std::string> ids(const Messages& messages) {
  std::vector<std::string> out;
  for (const auto& m : messages) out.push_back(m.id);
  return out;
}

// For a Conversation this overload is preferred to the equally good template, whose loop could not
// walk a Conversation.
std::vector<std::string> ids(const Conversation& c) { return ids(c.messages); }

std::vector<std::string> addresses(const Conversation& c) {
  std::vector<std::string> out;
  for (const auto& p : c.participants) out.push_back(p.address);
  return out;
}

// Per conversation: "<scope>|<participant addresses>|<message ids>".
std::vector<std::string> summary(const std::vector<Conversation>& cs) {
  std::vector<std::string> out;
  for (const auto& c : cs) {
    std::string line = c.scope + "|";
    for (const auto& a : addresses(c)) line += a + " ";
    line += "|";
    for (const auto& i : ids(c)) line += i + " ";
    out.push_back(line);
  }
  return out;
}

TEST(GroupScoped, EmptyInputGivesNoConversations) {
  EXPECT_TRUE(group_scoped({}, account(), false).empty());
  EXPECT_TRUE(group_scoped({}, account(), true).empty());
}

TEST(GroupScoped, GroupsByTheSetOfCorrespondents) {
  const EmailAddress anna = addr("anna@birke.net", "Anna");
  const EmailAddress bob = addr("bob@ulme.net", "Bob");
  // Messages 1 and 2 both have the set {anna}, whoever sent them and however she is spelled.
  // Messages 3 and 4 have {anna, bob}, with the second own address left out. Message 5 has no
  // correspondent and vanishes. Message 6 names no own address, so it counts under its sender
  // alone.
  auto messages = make_all({
      {.id = "1", .from = kMe, .to = {anna}, .at = 100},
      {.id = "2", .from = addr("ANNA@birke.net"), .to = {kMe}, .at = 200},
      {.id = "3", .from = anna, .to = {kMe}, .cc = {bob}, .at = 300},
      {.id = "4", .from = bob, .to = {addr("me.too@lindenhof.org"), anna}, .at = 50},
      {.id = "5", .from = kMe, .to = {addr("me.too@lindenhof.org")}, .at = 400},  // only own addresses
      {.id = "6", .from = addr("list@lists.eibe.org"), .to = {addr("members@lists.eibe.org")}, .at = 150},
  });
  const auto cs = group_scoped(std::move(messages), account(), false);
  // Conversations run from the newest last message to the oldest (300, 200, 150), while the
  // messages inside one run from old to new, so 4 at 50 stands before 3 at 300.
  EXPECT_EQ(summary(cs), (std::vector<std::string>{
                             "INBOX|anna@birke.net bob@ulme.net |4 3 ",
                             "INBOX|anna@birke.net |1 2 ",
                             "INBOX|list@lists.eibe.org |6 ",
                         }));
  EXPECT_TRUE(cs[1].messages[0].from_me);
  EXPECT_FALSE(cs[1].messages[1].from_me);
}

TEST(GroupScoped, PerFolderKeepsFoldersApartAndUnifiedDropsTrash) {
  const EmailAddress anna = addr("anna@birke.net");
  // Builds a fresh list for each of the two runs, so neither sees what the other did to its
  // messages.
  auto messages = [&] {
    return make_all({
        {.id = "in", .from = anna, .to = {kMe}, .folder = "INBOX", .at = 10},
        {.id = "sent", .from = kMe, .to = {anna}, .folder = "Sent", .at = 20},
        {.id = "bin", .from = anna, .to = {kMe}, .folder = "Trash", .at = 30, .trashed = true},
        {.id = "arch", .from = anna, .to = {kMe}, .folder = "Archive/2026", .at = 5},
    });
  };
  // The folder is part of the grouping here, so one correspondent gives four conversations, the
  // trashed message included.
  EXPECT_EQ(summary(group_scoped(messages(), account(), false)),
            (std::vector<std::string>{"Trash|anna@birke.net |bin ", "Sent|anna@birke.net |sent ",
                                      "INBOX|anna@birke.net |in ", "Archive/2026|anna@birke.net |arch "}));
  // Unified, the folders no longer separate anything and the scope reads "Chats". The trashed
  // message is gone, and the other three merge by date: 5, 10, 20.
  EXPECT_EQ(summary(group_scoped(messages(), account(), true)),
            (std::vector<std::string>{"Chats|anna@birke.net |arch in sent "}));
}

TEST(GroupScoped, KeepsTheFirstDisplayNameSeenForAParticipant) {
  // The first message has no name for Anna, the second supplies one, and the third must not
  // replace it. The address keeps the spelling of the first message.
  auto messages = make_all({
      {.id = "1", .from = addr("anna@birke.net"), .to = {kMe}, .at = 1},
      {.id = "2", .from = addr(" Anna@Birke.net", "Anna Berg"), .to = {kMe}, .at = 2},
      {.id = "3", .from = addr("anna@birke.net", "Someone Else"), .to = {kMe}, .at = 3},
  });
  const auto cs = group_scoped(std::move(messages), account(), true);
  ASSERT_EQ(cs.size(), 1u);
  ASSERT_EQ(cs[0].participants.size(), 1u);
  EXPECT_EQ(cs[0].participants[0].address, "anna@birke.net");
  EXPECT_EQ(cs[0].participants[0].display_name, "Anna Berg");
  EXPECT_EQ(cs[0].label(), "Anna Berg");
}

TEST(GroupScoped, RoleAddressesOfACompanyShareOneConversation) {
  auto messages = make_all({
      {.id = "1", .from = addr("noreply@zelkova.com", "Zelkova"), .to = {kMe}, .at = 1},
      {.id = "2", .from = addr("billing@mail.zelkova.com", "Zelkova Billing"), .to = {kMe}, .at = 2},
      {.id = "3", .from = addr("support@ulme-shop.de", "Ulme Support"), .to = {kMe}, .at = 0},
      {.id = "4", .from = addr("noreply@gmail.com", "Not A Brand"), .to = {kMe}, .at = -1},
  });
  const auto cs = group_scoped(std::move(messages), account(), false);
  ASSERT_EQ(cs.size(), 3u);
  // Both addresses reduce to the key "zelkova", through the registrable domain for the mail
  // subdomain, so the two senders share a conversation.
  EXPECT_EQ(ids(cs[0]), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(cs[0].title, "Zelkova");
  // The participants have two different names here, so the brand title is shown instead of a list
  // of them.
  EXPECT_EQ(cs[0].label(), "Zelkova");
  EXPECT_EQ(cs[1].title, "Ulme-shop");
  EXPECT_EQ(cs[1].label(), "Ulme Support");  // one name: the name, not the brand
  // gmail.com is a shared provider, so its role address is keyed by address and there is no brand
  // to use as a title.
  EXPECT_EQ(cs[2].title, std::nullopt);
}

TEST(GroupScoped, SiblingBrandJoinsPersonalAndRoleAddresses) {
  // zelkova.com and zelkova.de together make "zelkova" a sibling brand, which pulls Anna's
  // personal address into it. eibe.com is the only domain of its brand, so Bert stays a person;
  // his message is the newest and comes first.
  auto messages = make_all({
      {.id = "1", .from = addr("anna@zelkova.com", "Anna"), .to = {kMe}, .at = 1},
      {.id = "2", .from = addr("noreply@zelkova.de", "Zelkova DE"), .to = {kMe}, .at = 2},
      {.id = "3", .from = addr("bert@eibe.com", "Bert"), .to = {kMe}, .at = 3},
  });
  const auto cs = group_scoped(std::move(messages), account(), false);
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(ids(cs[1]), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(cs[1].title, "Zelkova");
  EXPECT_EQ(cs[1].label(), "Zelkova");
  // The identity key lists the participants' own keys, not the sibling brand.
  EXPECT_EQ(cs[1].identity_key(), cs[1].account_id.to_string() + ":anna@zelkova.com,zelkova");

  // Without the second domain in the run, Anna is a person again.
  auto alone = make_all({{.id = "1", .from = addr("anna@zelkova.com", "Anna"), .to = {kMe}, .at = 1}});
  EXPECT_EQ(group_scoped(std::move(alone), account(), false)[0].title, std::nullopt);
}

TEST(GroupScoped, DecodesRelayAddressesAndRecomputesFromMe) {
  const std::string relay = "@" + std::string(domain::PRIVATE_RELAY_DOMAIN);
  // The sender has to be decoded before it is compared with the own addresses; otherwise message 1
  // would count as received from a stranger. Bob's "_2f77" tail is dropped in decoding.
  auto messages = make_all({
      {.id = "1",
       .from = addr("me_at_lindenhof_org" + relay, "Me"),
       .to = {addr("anna_at_birke_net" + relay)},
       .cc = {addr("Bob_at_Ulme_net_2f77" + relay, "Bob")},
       .at = 1},
      {.id = "2", .from = addr("anna@birke.net"), .to = {kMe}, .at = 2},
  });
  messages[1].from_me = true;  // stale value from the caller
  const auto cs = group_scoped(std::move(messages), account(), false);
  // The two do not merge: message 1 has the set {anna, bob}, message 2 only {anna}.
  ASSERT_EQ(cs.size(), 2u);
  const Message& sent = cs[1].messages[0];
  EXPECT_EQ(sent.from.address, "me@lindenhof.org");
  EXPECT_EQ(sent.from.display_name, "Me");
  EXPECT_EQ(sent.to[0].address, "anna@birke.net");
  EXPECT_EQ(sent.cc[0].address, "bob@ulme.net");
  // Computed from the decoded sender. The check on the other conversation below shows that a true
  // value passed in is overwritten as well.
  EXPECT_TRUE(sent.from_me);
  EXPECT_EQ(addresses(cs[1]), (std::vector<std::string>{"bob@ulme.net", "anna@birke.net"}));  // "Bob" < "anna..."
  EXPECT_FALSE(cs[0].messages[0].from_me);
}

TEST(GroupScoped, OrdersByNewestInstantThenLabel) {
  // The first three are one instant written with three offsets.
  const std::int64_t t = 1'800'000'000;
  // Comparing written local times would go wrong in two places: c1 would read t + 7200 and come
  // before d1, and e1 would read t + 3590 and come after e2 and e3.
  auto messages = make_all({
      {.id = "c1", .from = addr("carl@birke.net", "Carl"), .to = {kMe}, .at = t, .offset = 7200},
      {.id = "a1", .from = addr("anna@birke.net", "anna"), .to = {kMe}, .at = t, .offset = 0},
      {.id = "b1", .from = addr("bea@birke.net", "Bea"), .to = {kMe}, .at = t, .offset = -3600},
      {.id = "d1", .from = addr("dora@birke.net", "Dora"), .to = {kMe}, .at = t + 1},
      {.id = "e2", .from = addr("emil@birke.net"), .to = {kMe}, .at = t - 5},
      {.id = "e1", .from = addr("emil@birke.net"), .to = {kMe}, .at = t - 10, .offset = 3600},
      {.id = "e3", .from = addr("emil@birke.net"), .to = {kMe}, .at = t - 5},
  });
  const auto cs = group_scoped(std::move(messages), account(), true);
  std::vector<std::string> labels;
  for (const auto& c : cs) labels.push_back(c.label());
  // Upper case sorts before lower case: byte order.
  EXPECT_EQ(labels, (std::vector<std::string>{"Dora", "Bea", "Carl", "anna", "emil@birke.net"}));
  EXPECT_EQ(ids(cs.back()), (std::vector<std::string>{"e1", "e2", "e3"}));  // stable for equal dates
}

TEST(GroupScoped, SortsParticipantsByShownName) {
  auto messages = make_all({
      {.id = "1",
       .from = addr("zoe@birke.net", "Zoe"),
       .to = {kMe, addr("anna@birke.net", "anna"), addr("bert@birke.net", "  ")},
       .cc = {addr("adam@birke.net", "Adam")},
       .at = 1},
  });
  const auto cs = group_scoped(std::move(messages), account(), false);
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(addresses(cs[0]),
            (std::vector<std::string>{"adam@birke.net", "zoe@birke.net", "anna@birke.net", "bert@birke.net"}));
  EXPECT_EQ(cs[0].label(), "Adam, Zoe, anna, bert@birke.net");
}

// The grouping rules written plainly with the public building blocks, for
// checking the memoised implementation on a random mailbox.
struct ReferenceGroup {
  // In input order, not by date; the comparing test sorts them afterwards.
  std::vector<Message> messages;
  // In the order first seen, without duplicates, each with the first name known for it.
  std::vector<EmailAddress> participants;
};

// Groups are keyed by folder and sorted distinct grouping keys, with an empty folder when unified.
// siblings is an output: the caller needs the same set to work out the keys of a finished
// conversation.
std::map<std::pair<std::string, std::vector<std::string>>, ReferenceGroup> reference_groups(
    std::vector<Message> messages, const Account& account, bool unified, domain::SiblingBrands& siblings) {
  // Trash goes first, so that a trashed message cannot help to make a brand a sibling brand.
  std::erase_if(messages, [&](const Message& m) { return unified && m.is_trashed; });
  std::vector<EmailAddress> all_peers;
  // This pass must finish before any key is made, because a sibling brand can depend on the very
  // last message. Decoding comes before peers_of, so that a relayed own address is recognised as
  // one's own.
  for (Message& m : messages) {
    m.from = domain::relay_decode(m.from);
    for (auto& a : m.to) a = domain::relay_decode(a);
    for (auto& a : m.cc) a = domain::relay_decode(a);
    for (auto& p : peers_of(account, m)) all_peers.push_back(p);
  }
  siblings = domain::index_sibling_brand_cores(all_peers);
  std::map<std::pair<std::string, std::vector<std::string>>, ReferenceGroup> groups;
  for (Message& m : messages) {
    const auto peers = peers_of(account, m);
    // Only own addresses were involved, so the message belongs to no conversation.
    if (peers.empty()) continue;
    std::vector<std::string> keys;
    for (const auto& p : peers) keys.push_back(domain::grouping_key_with_siblings(p, siblings));
    // unique removes only neighbouring duplicates, hence the sort. It also makes the key
    // independent of who wrote and who was copied: two role addresses of one company leave a
    // single key.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    ReferenceGroup& group = groups[{unified ? "" : m.folder, keys}];
    for (const auto& p : peers) {
      // A match has to ignore the display name for the branch below to be of use: it gives a name
      // to a participant first seen without one. An empty but present name counts as known and is
      // not replaced.
      auto it = std::find(group.participants.begin(), group.participants.end(), p);
      if (it == group.participants.end())
        group.participants.push_back(p);
      else if (!it->display_name)
        it->display_name = p.display_name;
    }
    group.messages.push_back(m);
  }
  return groups;
}

// The same seed gives the same mailbox everywhere: the engine's output is fixed by the standard,
// and plain remainders are used because the library's distributions may differ between
// implementations.
std::vector<Message> random_mailbox(std::uint64_t seed) {
  const std::string relay = "@" + std::string(domain::PRIVATE_RELAY_DOMAIN);
  // The pool mixes the cases that interact: own addresses in several spellings and relayed, one
  // person with and without a name, a shared provider, a brand with two domains (zelkova.com and
  // zelkova.de) and one with a single domain, an empty name, a bare public suffix and a text
  // without an @.
  const std::vector<EmailAddress> people = {kMe,
                                            addr("ME.TOO@lindenhof.org "),
                                            addr("anna@birke.net"),
                                            addr("Anna@Birke.NET", "Anna"),
                                            addr("bob@gmail.com", "Bob"),
                                            addr("noreply@gmail.com"),
                                            addr("noreply@zelkova.com", "Zelkova"),
                                            addr("billing@mail.zelkova.com"),
                                            addr("carl@zelkova.de", "Carl Z"),
                                            addr("info@ulme.co.uk"),
                                            addr("dora@ulme.co.uk", "Dora"),
                                            addr("anna_at_birke_net" + relay, "Anna (relay)"),
                                            addr("me_at_lindenhof_org" + relay),
                                            addr("support@eibe-news.fr", ""),
                                            addr("emil@co.uk"),
                                            addr("nobody")};
  std::mt19937_64 rng(seed);
  auto pick = [&] { return people[rng() % people.size()]; };
  const char* const folders[] = {"INBOX", "Sent", "Trash", "Archive"};
  std::vector<Message> out;
  // 300 messages fall on only 50 different seconds, so equal dates are certain and the order among
  // them is put to the test.
  for (int i = 0; i < 300; ++i) {
    // One or two recipients and up to two copies, drawn independently, so the same person may
    // appear several times in a message or write to themselves.
    std::vector<EmailAddress> to(1 + rng() % 2);
    std::vector<EmailAddress> cc(rng() % 3);
    for (auto& a : to) a = pick();
    for (auto& a : cc) a = pick();
    out.push_back(make({.id = std::to_string(i),
                        .from = pick(),
                        .to = to,
                        .cc = cc,
                        .folder = folders[rng() % 4],
                        .at = static_cast<std::int64_t>(rng() % 50),
                        .offset = static_cast<std::int32_t>(rng() % 3) * 3600,
                        .trashed = rng() % 5 == 0}));
  }
  return out;
}

TEST(GroupScoped, AgreesWithThePlainRulesOnARandomMailbox) {
  const Account me = account();
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    for (bool unified : {false, true}) {
      // Made anew for both modes but from the same seed, so the two modes are checked on equal
      // input.
      const auto messages = random_mailbox(seed);
      domain::SiblingBrands siblings;
      auto expected = reference_groups(messages, me, unified, siblings);
      const auto got = group_scoped(messages, me, unified);
      // Counts are compared first, since the loop below looks up only the conversations returned
      // and would not notice a missing one.
      ASSERT_EQ(got.size(), expected.size()) << seed;
      for (std::size_t i = 0; i < got.size(); ++i) {
        const Conversation& c = got[i];
        std::vector<std::string> keys;
        // A conversation does not expose its grouping key, so it is rebuilt from the participants.
        // This works because each participant's key is one of the group's keys and each key came
        // from some participant.
        for (const auto& p : c.participants) keys.push_back(domain::grouping_key_with_siblings(p, siblings));
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        // The reference files unified groups under an empty folder, while the conversation's scope
        // holds a display name there.
        auto it = expected.find({unified ? "" : c.scope, keys});
        ASSERT_NE(it, expected.end()) << seed << " " << c.scope << " " << c.label();
        auto& want = it->second;
        // The reference collected its messages in input order, so a stable sort by date gives the
        // expected order, ties included.
        std::stable_sort(want.messages.begin(), want.messages.end(),
                         [](const Message& a, const Message& b) { return a.date < b.date; });
        ASSERT_EQ(ids(c), ids(want.messages)) << seed;
        for (std::size_t k = 0; k < c.messages.size(); ++k) {
          EXPECT_EQ(c.messages[k].from.address, want.messages[k].from.address);
          // from_me is worked out again from the reference's decoded sender, by asking whether it
          // equals one of the account's own addresses.
          EXPECT_EQ(c.messages[k].from_me, std::find(me.own_addresses.begin(), me.own_addresses.end(),
                                                     want.messages[k].from) != me.own_addresses.end());
        }
        ASSERT_EQ(c.participants.size(), want.participants.size()) << seed;
        // Participants are looked up rather than compared by position, because the result is
        // sorted by shown name and the reference by first appearance. Address and name must match
        // exactly, so the spelling kept has to be the first one seen.
        for (const auto& p : c.participants) {
          auto match = std::find_if(want.participants.begin(), want.participants.end(), [&](const auto& w) {
            return w.address == p.address && w.display_name == p.display_name;
          });
          EXPECT_NE(match, want.participants.end()) << seed << " " << p.address;
        }
        if (i > 0) {
          // The last message is the newest in its conversation. Equal dates are allowed here;
          // their order by label has a test of its own.
          EXPECT_GE(got[i - 1].messages.back().date, c.messages.back().date);
        }
      }
    }
  }
}

TEST(PeersOf, NamesTheCorrespondentsOfAMessage) {
  struct Case {
    std::string name;
    Message message;
    std::vector<std::string> peers;
  };
  // Own addresses drop out in any spelling, and a repeated correspondent is listed once, in the
  // order sender, recipients, copies. When no own address appears, only the sender is named, not
  // the other recipients.
  const Case cases[] = {
      {"received", make({.from = addr("anna@birke.net"), .to = {kMe}}), {"anna@birke.net"}},
      {"sent", make({.from = kMe, .to = {addr("anna@birke.net")}}), {"anna@birke.net"}},
      {"group",
       make({.from = addr("anna@birke.net"),
             .to = {addr("ME@lindenhof.org"), addr("bob@ulme.net")},
             .cc = {addr("Anna@Birke.net"), addr("carl@eibe.org")}}),
       {"anna@birke.net", "bob@ulme.net", "carl@eibe.org"}},
      {"list or blind copy", make({.from = addr("list@eibe.org"), .to = {addr("all@eibe.org")}}), {"list@eibe.org"}},
      {"own addresses only", make({.from = kMe, .to = {addr("me.too@lindenhof.org")}}), {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& p : peers_of(account(), c.message)) got.push_back(p.address);
    EXPECT_EQ(got, c.peers) << c.name;
  }
}

TEST(TitleCase, UpperCasesTheFirstCharacterWithFullMapping) {
  struct Case {
    std::string in, out;
  };
  // Only the first character changes, and it may turn into several: sharp s becomes "SS", and
  // U+0149 grows from two bytes to three. The last literal is split after its escape because a, b
  // and c would otherwise be read as more hex digits.
  const Case cases[] = {
      {"", ""},
      {"zelkova", "Zelkova"},
      {"zelkova-shop", "Zelkova-shop"},
      {"Zelkova", "Zelkova"},
      {"\u00dfhop", "SShop"},
      {"\u00e9rable", "\u00c9rable"},
      {"\u0149x", "\u02bcNx"},
      {"\ufb01ne", "FIne"},
      {"1und1", "1und1"},
      {"\xff"
       "abc",
       "\xff"
       "abc"},  // not UTF-8: left alone
  };
  for (const auto& c : cases) EXPECT_EQ(title_case(c.in), c.out) << c.in;
}

// Sets only what label and identity_key are tested on here. The participants stay in the order
// given, as no grouping run sorts them.
Conversation conversation(std::vector<EmailAddress> participants, std::optional<std::string> title = std::nullopt,
                          std::optional<std::string> custom = std::nullopt) {
  Conversation c;
  c.participants = std::move(participants);
  c.title = std::move(title);
  c.custom_title = std::move(custom);
  return c;
}

TEST(ConversationLabel, PrefersCustomTitleThenBrandForSeveralNames) {
  struct Case {
    Conversation conversation;
    std::string label;
  };
  // A custom title wins once trimmed, unless it is blank. Next, the brand is used only if the
  // participants show at least two different names; two people both called "Anna" count as one
  // name. Otherwise the distinct names are joined with a comma and a space, an address standing in
  // for a blank name. Brand, names and addresses are shown untrimmed.
  const Case cases[] = {
      {conversation({addr("a@x.org", "Anna")}, "Brand", "  Family \n"), "Family"},
      {conversation({addr("a@x.org", "Anna")}, "Brand", " \t"), "Anna"},
      {conversation({addr("a@x.org", "Anna"), addr("b@x.org", "Bert")}, " Brand "), " Brand "},
      {conversation({addr("a@x.org", "Anna"), addr("b@x.org", "Anna")}, "Brand"), "Anna"},
      {conversation({addr("a@x.org", "Anna"), addr("b@x.org", "anna")}), "Anna, anna"},
      {conversation({addr(" a@x.org ", " "), addr("b@x.org", " Bert ")}), " a@x.org ,  Bert "},
      {conversation({}), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.conversation.label(), c.label);
}

TEST(ConversationIdentityKey, IsTheAccountAndTheSortedDistinctKeys) {
  // Five participants give three keys: the two spellings of Anna fold into one address, and the
  // two role addresses both give "zelkova" although their domains differ.
  Conversation c = conversation({addr("Bob@Ulme.net", "B"), addr("anna@birke.net"), addr("noreply@zelkova.com"),
                                 addr("billing@zelkova.de"), addr(" anna@BIRKE.net ", "A")});
  c.account_id = Uuid::parse("67E55044-10B1-426F-9247-BB680E5FE0C8").value();
  // The account id is written in lower case however it was parsed, and the keys follow in sorted
  // order.
  EXPECT_EQ(c.identity_key(), "67e55044-10b1-426f-9247-bb680e5fe0c8:anna@birke.net,bob@ulme.net,zelkova");

  // Scope, custom title and participant order must not affect the key, so renaming a conversation
  // or viewing it in another scope leaves its identity alone.
  Conversation other = c;
  other.scope = "Chats";
  other.custom_title = "x";
  std::reverse(other.participants.begin(), other.participants.end());
  EXPECT_EQ(other.identity_key(), c.identity_key());
  // Without participants, nothing follows the colon.
  EXPECT_EQ(conversation({}).identity_key(), Uuid().to_string() + ":");
}

}  // namespace
}  // namespace vandorelle::core::grouping
