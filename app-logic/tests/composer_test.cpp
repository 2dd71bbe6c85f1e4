// Reply recipients, subject and threading, the send checks and the answer.

#include <gtest/gtest.h>

#include <functional>

#include "app-logic/state/reply.hpp"
#include "app-logic/tests/support/fakes.hpp"
#include "core/grouping.hpp"

namespace vandorelle::app_logic::testing {
namespace {

using core::model::EmailAddress;
using state::Effect;
using state::Message;
using state::reply::Recipients;
using Addrs = std::vector<std::string>;

// Checks replies at two levels. The first tests call the functions of state::reply directly, with
// tables of inputs for the recipients, the subject, the thread id and the assembled mail. The
// later ones drive a booted state through the life of a reply: open a conversation, edit, send,
// receive the answer. Replying gives them an account with two conversations and shortcuts for
// these steps, and new mail reaches the state only when reload() is called after receive().
EmailAddress addr(std::string a) { return {std::move(a), std::nullopt}; }

std::vector<EmailAddress> addrs(const Addrs& list) {
  std::vector<EmailAddress> out;
  for (const auto& a : list) out.push_back(addr(a));
  return out;
}

// Keeps the order, case and white space of the addresses and drops the display names, so the
// expected lists can be plain strings compared exactly.
Addrs texts(const std::vector<EmailAddress>& list) {
  Addrs out;
  for (const auto& a : list) out.push_back(a.address);
  return out;
}

// To, Cc, date and account stay unset; naming(), from_to() and receive() fill in what their tests
// need.
core::model::Message mail(std::string id, std::string from, bool from_me = false, std::string subject = "Hello") {
  core::model::Message m;
  m.id = std::move(id);
  m.from = addr(std::move(from));
  m.from_me = from_me;
  m.subject = std::move(subject);
  return m;
}

// `m` with the user's address in To and `cc` in Cc, as a message of a
// conversation with several correspondents names them.
core::model::Message naming(core::model::Message m, const Addrs& cc) {
  m.to = {addr("me@me.org")};
  m.cc = addrs(cc);
  return m;
}

// The search goes back from the newest message, past the user's own and those of senders who are
// not participants. The sender it stops at becomes To and the others go to Cc. In the second case
// message 2 is the user's own, so message 1 decides: To is bob, Cc is ann. When no message
// qualifies, all participants go to To and Cc stays empty.
TEST(ReplyRecipientsTest, Table) {
  struct Case {
    // Printed with a failed check, since one loop runs all the cases.
    const char* what;
    Addrs participants;
    std::vector<core::model::Message> messages;  // oldest first
    Addrs to, cc;
  };
  const Case cases[] = {
      {"newest sender, others copied",
       {"ann@a.org", "bob@b.org"},
       {naming(mail("1", "bob@b.org"), {"ann@a.org"}), naming(mail("2", "ann@a.org"), {"bob@b.org"})},
       {"ann@a.org"},
       {"bob@b.org"}},
      {"own newest message is skipped",
       {"ann@a.org", "bob@b.org"},
       {naming(mail("1", "bob@b.org"), {"ann@a.org"}), mail("2", "me@me.org", true)},
       {"bob@b.org"},
       {"ann@a.org"}},
      // The user's own address, in To, is never copied.
      {"own address not copied", {"ann@a.org"}, {naming(mail("1", "ann@a.org"), {})}, {"ann@a.org"}, {}},
      {"a stranger's message is skipped",
       {"ann@a.org"},
       {mail("1", "ann@a.org"), mail("2", "stranger@x.org")},
       {"ann@a.org"},
       {}},
      // Matched by company key, answered at the address written from; the
      // participant with the same key but another address stays in Cc.
      {"company key, Cc by address",
       {"support@acme.com"},
       {mail("1", "billing@acme.com")},
       {"billing@acme.com"},
       {"support@acme.com"}},
      {"sender as written",
       {"ann@a.org"},
       {mail("1", " ANN@a.org")},
       {" ANN@a.org"},
       {}},
      {"no messages", {"ann@a.org", "bob@b.org"}, {}, {"ann@a.org", "bob@b.org"}, {}},
      {"only own messages", {"ann@a.org"}, {mail("1", "me@me.org", true)}, {"ann@a.org"}, {}},
  };
  for (const auto& c : cases) {
    auto [to, cc] = state::reply::reply_recipients(addrs(c.participants), c.messages);
    EXPECT_EQ(texts(to), c.to) << c.what;
    EXPECT_EQ(texts(cc), c.cc) << c.what;
  }
}

// Conversations as the grouping makes them. People at one company's domain
// are one chat each until mail from a sibling domain of the brand merges them
// into one: a reply then copies only those the replied message was exchanged
// with. Where no brand merged anyone, every other participant is copied.
TEST(ReplyRecipientsTest, CopiesTheRepliedMessagesCorrespondents) {
  const auto account = test_account("Me", "me@me.org");
  // The times only put the messages in order; the reply answers the one with the highest.
  auto from_to = [](std::string id, std::string from, const Addrs& cc, std::int64_t at) {
    auto m = naming(mail(std::move(id), std::move(from)), cc);
    m.date = core::DateTime::from_unix(at, 0);
    return m;
  };
  struct Case {
    const char* what;
    std::vector<core::model::Message> messages;
    Addrs to, cc;
  };
  // In the first case three people at zelkova.com and one at zelkova.de land in one chat. The
  // newest message, from dee, has no Cc, so nobody is copied. In the second case bob's message is
  // the newest and names cy, so cy is copied, while ann and dee are left out although they take
  // part in the chat.
  const Case cases[] = {
      {"brand-merged strangers are not copied",
       {from_to("1", "ann@zelkova.com", {}, 1), from_to("2", "bob@zelkova.com", {}, 2),
        from_to("3", "cy@zelkova.com", {}, 3), from_to("4", "dee@zelkova.de", {}, 4)},
       {"dee@zelkova.de"},
       {}},
      {"brand-merged, the replied message's Cc is copied",
       {from_to("1", "ann@zelkova.com", {}, 1), from_to("2", "dee@zelkova.de", {}, 2),
        from_to("3", "bob@zelkova.com", {"cy@zelkova.com"}, 3)},
       {"bob@zelkova.com"},
       {"cy@zelkova.com"}},
      {"no brand: every other participant",
       {from_to("1", "ann@a.org", {"bob@b.org", "cy@c.org"}, 1), from_to("2", "bob@b.org", {"ann@a.org", "cy@c.org"}, 2)},
       {"bob@b.org"},
       {"ann@a.org", "cy@c.org"}},
      {"no brand: another address of the company",
       {from_to("1", "sales@acme.com", {}, 1), from_to("2", "support@acme.com", {}, 2)},
       {"support@acme.com"},
       {"sales@acme.com"}},
  };
  for (const auto& c : cases) {
    auto chats = core::grouping::group_scoped(c.messages, account, true);
    // Stops the test if the messages were split into several chats or none, because chats[0] is
    // read next and has to hold them all.
    ASSERT_EQ(chats.size(), 1u) << c.what;
    auto [to, cc] = state::reply::reply_recipients(chats[0].participants, chats[0].messages);
    EXPECT_EQ(texts(to), c.to) << c.what;
    EXPECT_EQ(texts(cc), c.cc) << c.what;
  }
}

TEST(ReplyRecipientsTest, SwitchAndAddCc) {
  struct Case {
    const char* what;
    Addrs to, cc;
    bool add;  // add_reply_cc, else switch_reply_to
    const char* address;
    Addrs want_to, want_cc;
  };
  const Case cases[] = {
      {"switch to a Cc entry", {"a@x.org"}, {"b@x.org", "c@x.org"}, false, "B@x.org",
       {"B@x.org"}, {"c@x.org", "a@x.org"}},
      {"switch to a new address", {"a@x.org", "b@x.org"}, {"b@x.org"}, false, "n@x.org",
       {"n@x.org"}, {"b@x.org", "a@x.org"}},
      {"switch to the current To", {"a@x.org"}, {}, false, "a@x.org", {"a@x.org"}, {}},
      {"add a new Cc", {"a@x.org"}, {"b@x.org"}, true, "c@x.org", {"a@x.org"}, {"b@x.org", "c@x.org"}},
      {"add a To entry again", {"a@x.org"}, {}, true, " A@X.org ", {"a@x.org"}, {}},
      {"add a Cc entry again", {"a@x.org"}, {"b@x.org"}, true, "b@x.org", {"a@x.org"}, {"b@x.org"}},
  };
  for (const auto& c : cases) {
    Recipients r{addrs(c.to), addrs(c.cc)};
    auto [to, cc] = c.add ? state::reply::add_reply_cc(r, addr(c.address))
                          : state::reply::switch_reply_to(r, addr(c.address));
    EXPECT_EQ(texts(to), c.want_to) << c.what;
    EXPECT_EQ(texts(cc), c.want_cc) << c.what;
  }
}

// Outer white space goes first, the no-break space included. Then "Re: " is put in front unless
// the text starts with "re:" in any case. The colon decides: "Re" and "Reminder" get the prefix,
// while "re:Lunch" keeps its spelling. A blank subject becomes "Re:" with no space after it.
TEST(ReplySubjectTest, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"Lunch", "Re: Lunch"},          {"  Lunch \n", "Re: Lunch"},   {"RE: Lunch", "RE: Lunch"},
      {" re:Lunch ", "re:Lunch"},      {"Re", "Re: Re"},              {"Re:", "Re:"},
      {"", "Re:"},                     {" \t ", "Re:"},               {"Fwd: Lunch", "Re: Fwd: Lunch"},
      {"Reminder", "Re: Reminder"},    {"\u00a0Lunch", "Re: Lunch"},
  };
  for (const auto& [subject, want] : cases) EXPECT_EQ(state::reply::reply_subject(subject), want) << subject;
}

// A usable id comes out in exactly one pair of angle brackets, whether it had none, one or two.
// The hash: id and the empty one give no value, so a reply is not threaded to them.
TEST(ReplyThreadingTest, Table) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"abc@host", "<abc@host>"},
      {"<abc@host>", "<abc@host>"},
      {"<<abc@host>>", "<abc@host>"},
      {"hash:0123456789abcdef", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [id, want] : cases) EXPECT_EQ(state::reply::thread_id(id), want) << id;
}

// The recipients are passed in and go out unchanged. The subject and thread id come from the last
// message of the list, even though it is the user's own, which the choice of recipients would
// skip.
TEST(BuildReplyTest, ThreadsToTheNewestMessageWhoeverSentIt) {
  auto reply = state::reply::build_reply(addr("me@me.org"), addrs({"ann@a.org"}), addrs({"bob@b.org"}),
                                         {mail("<first@a.org>", "ann@a.org"),
                                          mail("<mine@me.org>", "me@me.org", true, "Re: Plans")},
                                         "  see you\n", {"/tmp/a.pdf"});
  EXPECT_EQ(reply.from.address, "me@me.org");
  EXPECT_EQ(texts(reply.to), Addrs{"ann@a.org"});
  EXPECT_EQ(texts(reply.cc), Addrs{"bob@b.org"});
  // The subject already starts with "Re:" and gets no second one. "Re: Hello" here would mean that
  // the older message was used.
  EXPECT_EQ(reply.subject, "Re: Plans");
  EXPECT_EQ(reply.in_reply_to, "<mine@me.org>");
  EXPECT_EQ(reply.references, std::vector<std::string>{"<mine@me.org>"});
  EXPECT_EQ(reply.body, "  see you\n");  // as typed
  EXPECT_EQ(reply.attachments, std::vector<std::filesystem::path>{"/tmp/a.pdf"});

  // With no messages there is nothing to thread to, so both threading fields stay empty instead of
  // holding a blank id.
  auto bare = state::reply::build_reply(addr("me@me.org"), addrs({"ann@a.org"}), {}, {}, "hi", {});
  EXPECT_EQ(bare.subject, "Re:");
  EXPECT_FALSE(bare.in_reply_to);
  EXPECT_TRUE(bare.references.empty());
}

// ---------------------------------------------------------------- the state's arms

core::model::Account smtp_account() {
  auto account = test_account("One", "me@me.org");
  // Without SMTP settings the state refuses to send, so the tests that expect a SendReply effect
  // depend on these.
  account.smtp = core::model::SmtpConfig{"smtp.me.org", 587, core::model::ConnectionSecurity::StartTls, "me@me.org",
                                         addr("me@me.org")};
  return account;
}

// An account with two conversations: Ann's, who copied Bob, and Cat's.
struct Replying {
  Replying() : b({smtp_account()}) {
    receive("<1@a.org>", "ann@a.org", {"bob@b.org"}, "Plans", 0);
    receive("<2@c.org>", "cat@c.org", {}, "Other", 100);
    reload();
  }
  const core::model::Account& account() const { return b.state->config.accounts[0]; }
  // A message to the user and `others`, `seconds` into the test's day.
  void receive(std::string id, std::string from, const Addrs& others, std::string subject, std::int64_t seconds) {
    auto m = mail(std::move(id), std::move(from), false, std::move(subject));
    // The others stand in To next to the user, not in Cc; a reply to the sender still copies them.
    Addrs to{"me@me.org"};
    to.insert(to.end(), others.begin(), others.end());
    m.to = addrs(to);
    m.folder = "INBOX";
    m.account_id = account().id;
    m.date = core::DateTime::from_unix(1'700'000'000 + seconds);
    mails.push_back(std::move(m));
  }
  // Groups the whole list again, old mail and new, and hands the state the complete set of
  // conversations.
  void reload() { b.send(Message::AccountLoaded{account().id, core::grouping::group_scoped(mails, account(), false)}); }
  // The To addresses the reply in the open conversation would go to.
  Addrs reply_to() const {
    // Yields the recipients held for the reply if there are any, otherwise those worked out from
    // the conversation, and an empty list when none is open.
    auto open = b.state->selected_conv();
    return open ? texts(b.state->current_recipients(*open).first) : Addrs{};
  }
  // Opens the conversation holding the message id.
  void open(const std::string& id) {
    // Looks the row up by message id, so the tests do not depend on the order in which the
    // conversations are shown.
    auto visible = b.state->visible_conversations();
    for (std::size_t row = 0; row < visible->size(); ++row) {
      for (const auto& m : (*visible)[row].messages) {
        if (m.id == id) {
          b.send(Message::SelectConversation{row});
          return;
        }
      }
    }
    // FAIL() returns from this function only, which therefore has to be void; the calling test
    // goes on.
    FAIL() << "no conversation holds " << id;
  }
  // The input replaces the whole composer text. Only the effects of the send are returned.
  state::Effects type_and_send(std::string text) {
    b.send(Message::ComposerInput{std::move(text)});
    return b.send(Message::SendReply{});
  }

  Booted b;
  std::vector<core::model::Message> mails;
};

// Replying holds the setup without gtest, so the reload and draft tests can build a fresh one for
// each case.
struct ComposerTest : ::testing::Test, Replying {};

TEST_F(ComposerTest, SendBuildsTheReplyAndWaitsForTheAnswer) {
  open("<1@a.org>");
  auto effects = type_and_send("Sounds good");
  ASSERT_EQ(effect_names(effects), std::vector<std::string>{"SendReply"});
  const auto& send = effects[0].as<Effect::SendReply>();
  EXPECT_EQ(send.account.id, account().id);
  EXPECT_EQ(send.smtp.host, "smtp.me.org");
  // Ann wrote to the user and Bob, so the answer goes to Ann with a copy to Bob.
  EXPECT_EQ(texts(send.message.to), Addrs{"ann@a.org"});
  EXPECT_EQ(texts(send.message.cc), Addrs{"bob@b.org"});
  EXPECT_EQ(send.message.subject, "Re: Plans");
  EXPECT_EQ(send.message.in_reply_to, "<1@a.org>");
  EXPECT_EQ(send.conversation_key, b.state->open_conversation_key);
  EXPECT_EQ(b.state->status, "Sending…");
  EXPECT_TRUE(b.state->sending);
  // The composer keeps its text until the answer, and a second send is ignored.
  EXPECT_EQ(b.state->composer_text, "Sounds good");
  EXPECT_TRUE(b.send(Message::SendReply{}).empty());
}

// Two cases break two conditions at once to pin the order. With blank text and no account, the
// complaint is about the text; with no SMTP settings and no conversation, it is about the
// settings. A send already under way, a missing account and a missing conversation are refused
// silently. In the last case Bob in Cc does not make up for an empty To.
TEST_F(ComposerTest, SendChecksInOrder) {
  struct Case {
    const char* what;
    std::function<void(state::Vandorelle&)> arrange;
    std::string text;
    std::string status;  // after the send; no case starts an effect
  };
  const std::string kBefore = "before";
  const Case cases[] = {
      {"already sending", [](auto& s) { s.sending = true; }, "hi", kBefore},
      {"blank text, no attachments", [](auto&) {}, " \n\t", "Nothing to send — type a message first."},
      {"blank text checked before the account", [](auto& s) { s.selected_account.reset(); }, "",
       "Nothing to send — type a message first."},
      {"no account", [](auto& s) { s.selected_account.reset(); }, "hi", kBefore},
      {"no SMTP settings checked before the conversation",
       [](auto& s) {
         s.config.accounts[0].smtp.reset();
         s.selected_conversation.reset();
       },
       "hi", "This account has no SMTP settings — re-add it with outgoing-mail details."},
      {"no conversation", [](auto& s) { s.selected_conversation.reset(); }, "hi", kBefore},
      {"no recipient", [](auto& s) { s.reply_recipients = state::Recipients{{}, {addr("bob@b.org")}}; }, "hi",
       "Add a recipient before sending."},
  };
  // A copy, because account() refers into the config that the cases change, and the SMTP settings
  // have to be put back from it.
  const auto saved = account();
  for (const auto& c : cases) {
    // Repairs what the previous case broke before open(), which needs the account's conversations
    // to be visible.
    b.state->config.accounts[0] = saved;
    b.state->selected_account = 0;
    open("<1@a.org>");
    c.arrange(*b.state);
    // Set after open() and the arrangement, so a status left by either cannot pass for the answer
    // to the send.
    b.state->status = kBefore;
    EXPECT_TRUE(type_and_send(c.text).empty()) << c.what;
    EXPECT_EQ(b.state->status, c.status) << c.what;
    // The first case sets the flag by hand and no answer comes to clear it; left on, it would
    // block the sends of the later cases.
    b.state->sending = false;
  }
}

TEST_F(ComposerTest, AttachmentsAloneCanBeSent) {
  open("<1@a.org>");
  // The same path picked twice is kept twice. Removing index 1 takes out b.png and leaves the two
  // a.pdf entries.
  b.send(Message::AttachmentsPicked{{"/tmp/a.pdf", "/tmp/b.png", "/tmp/a.pdf"}});
  b.send(Message::RemoveAttachment{1});
  // Two attachments are left, so 7 is out of range and nothing is removed.
  b.send(Message::RemoveAttachment{7});
  auto effects = type_and_send("");
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].as<Effect::SendReply>().message.attachments,
            (std::vector<std::filesystem::path>{"/tmp/a.pdf", "/tmp/a.pdf"}));
}

TEST_F(ComposerTest, RecipientChangesApplyToTheSend) {
  b.send(Message::AddReplyCc{addr("x@x.org")});  // no open conversation: ignored
  EXPECT_FALSE(b.state->reply_recipients);
  open("<1@a.org>");
  // The reply starts with To ann and Cc bob. The switch gives To bob and Cc ann, the addition
  // makes Cc ann and dan, and removing index 0 leaves dan. Index 5 is out of range and changes
  // nothing.
  b.send(Message::SwitchReplyTo{addr("bob@b.org")});
  b.send(Message::AddReplyCc{addr("dan@d.org")});
  b.send(Message::RemoveReplyCc{0});
  b.send(Message::RemoveReplyCc{5});
  auto effects = type_and_send("hi");
  ASSERT_EQ(effects.size(), 1u);
  const auto& m = effects[0].as<Effect::SendReply>().message;
  EXPECT_EQ(texts(m.to), Addrs{"bob@b.org"});
  EXPECT_EQ(texts(m.cc), Addrs{"dan@d.org"});
}

TEST_F(ComposerTest, AnswersOfTheSend) {
  struct Case {
    const char* what;
    std::expected<state::msg::Delivered, std::string> result;
    std::string status;
    bool cleared;
  };
  // The failed case comes last: it leaves its text, attachment and recipients in the composer, and
  // a case after it would start with them.
  const Case cases[] = {
      {"sent", state::msg::Delivered{}, "Reply sent.", true},
      // Sent but not copied: still sent, never an invitation to send again.
      {"sent, copy failed", state::msg::Delivered{"no Sent"},
       "Reply sent, but saving a copy to the Sent folder failed: no Sent", true},
      {"failed", std::unexpected(std::string("535 authentication failed")),
       "Failed to send: 535 authentication failed", false},
  };
  for (const auto& c : cases) {
    open("<1@a.org>");
    // Recipients and an attachment are set besides the text, so that the checks below have all
    // three to find cleared or kept.
    b.send(Message::SwitchReplyTo{addr("bob@b.org")});
    b.send(Message::AttachmentsPicked{{"/tmp/a.pdf"}});
    ASSERT_EQ(type_and_send("hi").size(), 1u) << c.what;
    auto effects = b.send(Message::ReplySent{account().id, c.result});
    EXPECT_FALSE(b.state->sending) << c.what;
    EXPECT_EQ(b.state->status, c.status) << c.what;
    EXPECT_EQ(b.state->composer_text.empty(), c.cleared) << c.what;
    EXPECT_EQ(b.state->attachments.empty(), c.cleared) << c.what;
    EXPECT_EQ(!b.state->reply_recipients, c.cleared) << c.what;
    // A sent reply reloads the account. After a failure nothing is loaded.
    EXPECT_EQ(effect_names(effects), c.cleared ? std::vector<std::string>{"LoadAccount"} : std::vector<std::string>{})
        << c.what;
    if (!effects.empty()) {
      // The load carries a progress of its own, not the one the state holds.
      EXPECT_NE(effects[0].as<Effect::LoadAccount>().progress, b.state->progress) << c.what;
    }
  }
}

// The answer comes while another conversation is open: that one's draft
// stays; the sent reply is let go of, a failed one waits for the user.
TEST_F(ComposerTest, AnswerForAConversationLeftMeanwhile) {
  const std::pair<std::expected<state::msg::Delivered, std::string>, std::string> cases[] = {
      {state::msg::Delivered{}, ""},
      {std::unexpected(std::string("timed out")), "first"},
  };
  for (const auto& [result, kept] : cases) {
    open("<1@a.org>");
    ASSERT_EQ(type_and_send("first").size(), 1u);
    open("<2@c.org>");
    // Written before the answer arrives, so the answer has to be applied to Ann's conversation
    // although Cat's is the one on screen.
    b.send(Message::ComposerInput{"draft for Cat"});
    b.send(Message::ReplySent{account().id, result});
    EXPECT_EQ(b.state->composer_text, "draft for Cat") << kept;
    // Going back shows what became of the reply: after a success the composer is empty and holds
    // no recipients, after a failure "first" and its recipients are there again.
    open("<1@a.org>");
    EXPECT_EQ(b.state->composer_text, kept);
    EXPECT_EQ(b.state->reply_recipients.has_value(), !kept.empty()) << kept;
  }
}

// Once the user has written something or chosen recipients, a reload that
// brings newer mail from Bob leaves the reply addressed to Ann; a reply
// without either follows the conversation, also one that was emptied.
TEST(ComposerReloadTest, AReloadNeverReaddressesAReplyBegun) {
  struct Case {
    const char* what;
    std::vector<Message> begin;
    bool left;  // another conversation is open during the reload
    Addrs to;
  };
  const Case cases[] = {
      {"nothing written", {}, false, {"bob@b.org"}},
      {"text typed", {Message::ComposerInput{"hi"}}, false, {"ann@a.org"}},
      {"white space typed", {Message::ComposerInput{" "}}, false, {"ann@a.org"}},
      {"an attachment", {Message::AttachmentsPicked{{"/tmp/a.pdf"}}}, false, {"ann@a.org"}},
      {"a Cc added", {Message::AddReplyCc{addr("dan@d.org")}}, false, {"ann@a.org"}},
      {"typed and left", {Message::ComposerInput{"hi"}}, true, {"ann@a.org"}},
      {"typed, then emptied", {Message::ComposerInput{"hi"}, Message::ComposerInput{""}}, false, {"bob@b.org"}},
  };
  for (const auto& c : cases) {
    // A fresh state for each case, since Bob's mail or a draft from an earlier one would change
    // the starting point.
    Replying r;
    r.open("<1@a.org>");
    ASSERT_EQ(r.reply_to(), Addrs{"ann@a.org"}) << c.what;
    for (const auto& m : c.begin) r.b.send(m);
    if (c.left) r.open("<2@c.org>");
    // At 200 seconds this is the newest mail. It joins Ann's conversation, so recipients worked
    // out anew turn from Ann to Bob.
    r.receive("<3@b.org>", "bob@b.org", {"ann@a.org"}, "Re: Plans", 200);
    r.reload();
    // Needed for the case that left, which has Cat's conversation on screen; the other cases open
    // the same one again.
    r.open("<1@a.org>");
    EXPECT_EQ(r.reply_to(), c.to) << c.what;
  }
}

// A reply the user emptied again (no text, no attachments, the recipients
// back to the conversation's) is not kept; anything else is.
TEST(ComposerDraftTest, EmptiedRepliesAreNotKept) {
  struct Case {
    const char* what;
    std::vector<Message> edits;
    bool kept;
  };
  // Cc starts with bob at index 0, so the added dan is at 1. Switching To to bob and back to ann
  // ends with To ann and Cc bob, exactly the conversation's own recipients, so nothing is kept. In
  // the case with the deleted text, dan is still in Cc, and that alone keeps the reply.
  const Case cases[] = {
      {"text typed and deleted", {Message::ComposerInput{"hi"}, Message::ComposerInput{""}}, false},
      {"attachment picked and removed", {Message::AttachmentsPicked{{"/tmp/a.pdf"}}, Message::RemoveAttachment{0}},
       false},
      {"To switched and back", {Message::SwitchReplyTo{addr("bob@b.org")}, Message::SwitchReplyTo{addr("ann@a.org")}},
       false},
      {"Cc added and removed", {Message::AddReplyCc{addr("dan@d.org")}, Message::RemoveReplyCc{1}}, false},
      {"Cc added, text deleted", {Message::AddReplyCc{addr("dan@d.org")}, Message::ComposerInput{"hi"},
                                  Message::ComposerInput{""}}, true},
      {"To switched", {Message::SwitchReplyTo{addr("bob@b.org")}}, true},
  };
  for (const auto& c : cases) {
    Replying r;
    r.open("<1@a.org>");
    for (const auto& m : c.edits) r.b.send(m);
    // The recipients are checked while the reply is open and again after the return; in between,
    // the count of drafts shows whether leaving stored it.
    EXPECT_EQ(r.b.state->reply_recipients.has_value(), c.kept) << c.what;
    r.open("<2@c.org>");
    EXPECT_EQ(r.b.state->drafts.size(), c.kept ? 1u : 0u) << c.what;
    r.open("<1@a.org>");
    EXPECT_EQ(r.b.state->reply_recipients.has_value(), c.kept) << c.what;
  }
}

TEST_F(ComposerTest, AnswerForARemovedAccountLoadsNothing) {
  open("<1@a.org>");
  ASSERT_EQ(type_and_send("hi").size(), 1u);
  // A random id matches no configured account, so there is nothing to reload, but the status still
  // tells the user that the mail went out.
  EXPECT_TRUE(b.send(Message::ReplySent{core::Uuid::new_v4(), state::msg::Delivered{}}).empty());
  EXPECT_EQ(b.state->status, "Reply sent.");
}

}  // namespace
}  // namespace vandorelle::app_logic::testing
