// Bodies of the open conversation, back-fill, pruning, selection and batches.

#include <gtest/gtest.h>

#include "app-logic/tests/support/mailbox.hpp"

namespace vandorelle::app_logic::testing {
namespace {

using core::model::RetentionWindow;
using state::Effect;
using state::Message;
using Names = std::vector<std::string>;

const std::string kFriend = "friend@gmail.com";
const std::string kOther = "other@yahoo.com";

// Both ends are included: range("m", 15, 24) gives the ten names m15 to m24. The result is in
// ascending order, the order in which the expected ids are compared.
Names range(const std::string& prefix, std::size_t from, std::size_t to) {
  Names out;
  for (std::size_t i = from; i <= to; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// The ids a FetchBodies effect asks for; empty when there is no such effect.
Names fetched_ids(const state::Effects& effects) {
  // The fetch has to be the only effect. A second effect or one of another kind also gives an
  // empty list, so a test that expects ids fails on it instead of overlooking it.
  if (effects.size() != 1 || !effects[0].is<Effect::FetchBodies>()) return {};
  return ids_of(effects[0].as<Effect::FetchBodies>().messages);
}

// The messages with bodies, as the provider answers a fetch.
std::vector<core::model::Message> with_bodies(std::vector<core::model::Message> messages) {
  // Works on its own copy of the list, so the mailbox messages that a test passes in keep their
  // empty bodies.
  for (auto& m : messages) m.body_text = "body of " + m.id;
  return messages;
}

// One booted account with a mailbox to fill. A test adds threads to box, sends box.loaded() to put
// them into the state, then opens a chat and feeds the answers back by hand, which lets it look at
// the state between a request and its answer.
struct SelectionTest : ::testing::Test {
  SelectionTest() : b({test_account("One", "one@example.org")}), box(account()) {}
  const core::model::Account& account() const { return b.state->config.accounts[0]; }
  // Any message of the conversation will do as the id; the tests pass the first one, such as "m0",
  // and row_with turns it into the row to select.
  state::Effects open(const std::string& id) { return b.send(Message::SelectConversation{row_with(*b.state, id)}); }
  void answer(const state::Effects& effects) {
    // The first effect has to be a FetchBodies, so callers check or know that the request was
    // made. The answer carries exactly the messages asked for, under the fixture's only account.
    b.send(Message::BodiesFetched{account().id, with_bodies(effects[0].as<Effect::FetchBodies>().messages)});
  }

  // The body the state holds for the message in the account's conversations.
  std::string body_of(const std::string& id) const {
    // The at() call throws when the account has no lists yet, so box.loaded() has to be sent
    // first.
    for (const auto& conversation : b.state->conversations.at(account().id)) {
      for (const auto& m : conversation.messages) {
        if (m.id == id) return m.body_text;
      }
    }
    // Tells a message that is gone from one whose body is merely empty.
    return "(missing)";
  }

  // Must stay declared before box: members are initialised in declaration order, and box is built
  // from account(), which reads this member's state.
  Booted b;
  Mailbox box;
};

TEST_F(SelectionTest, OpeningFetchesTheNewestTenThenOlderTenAtATime) {
  box.add_thread("m", kFriend, 25);
  // Threads are added in order, so index 20 is message m20, one of the newest ten.
  box.messages[20].body_text = "already here";
  b.send(box.loaded());

  auto effects = open("m0");
  Names newest = range("m", 15, 24);
  // The page is m15 to m24, but a body that is already held is not asked for again: nine ids
  // instead of ten.
  std::erase(newest, "m20");
  EXPECT_EQ(fetched_ids(effects), newest);
  EXPECT_EQ(b.state->shown_count, 10u);

  effects = b.send(Message::LoadOlderMessages{});
  EXPECT_EQ(fetched_ids(effects), range("m", 5, 14));
  // The larger count waits here while the request is running. Raising shown_count at once would
  // show ten messages without their bodies.
  EXPECT_EQ(b.state->pending_shown_count, 20u);
  EXPECT_EQ(b.state->shown_count, 10u);  // grows when the bodies are there
  EXPECT_TRUE(b.send(Message::LoadOlderMessages{}).empty());  // one request at a time
  answer(effects);
  EXPECT_EQ(b.state->shown_count, 20u);
  EXPECT_FALSE(b.state->pending_shown_count);
  EXPECT_EQ(b.state->selected_conv()->messages[5].body_text, "body of m5");

  effects = b.send(Message::LoadOlderMessages{});
  EXPECT_EQ(fetched_ids(effects), range("m", 0, 4));
  answer(effects);
  // Only five older messages are left, so the count stops at the 25 there are instead of going
  // from 20 to 30.
  EXPECT_EQ(b.state->shown_count, 25u);
  EXPECT_TRUE(b.send(Message::LoadOlderMessages{}).empty());
}

TEST_F(SelectionTest, ShortConversationsAndBodiesAlreadyThere) {
  box.add_thread("s", kFriend, 4);
  box.add_thread("h", kOther, 15);
  // The first four messages belong to thread s, so indices 4 to 18 are the fifteen of thread h. An
  // HTML body alone is enough for a message to count as present.
  for (std::size_t i = 4; i < 19; ++i) box.messages[i].body_html = "<p>here</p>";
  b.send(box.loaded());

  EXPECT_EQ(fetched_ids(open("s0")), range("s", 0, 3));
  EXPECT_TRUE(b.send(Message::LoadOlderMessages{}).empty());
  // The count stays at the first page size of ten even though the chat has four messages: it is an
  // upper limit, not the number on screen.
  EXPECT_EQ(b.state->shown_count, 10u);

  EXPECT_TRUE(open("h0").empty());
  EXPECT_TRUE(b.send(Message::LoadOlderMessages{}).empty());
  // The next page would end at 20 and is capped at the fifteen messages of the chat.
  EXPECT_EQ(b.state->shown_count, 15u);  // nothing to fetch: shown at once
  EXPECT_FALSE(b.state->pending_shown_count);
}

// An answer for a chat that is no longer open keeps its bodies but leaves
// the open chat as it is.
TEST_F(SelectionTest, BodiesForAnotherChatDoNotGrowTheOpenOne) {
  box.add_thread("a", kFriend, 30);
  box.add_thread("b", kOther, 30);
  b.send(box.loaded());
  open("a0");
  // Asked for while chat a is open but answered only after the switch to b. With 30 messages the
  // first page is a20 to a29 and this one a10 to a19.
  auto older_a = b.send(Message::LoadOlderMessages{});
  open("b0");
  auto older_b = b.send(Message::LoadOlderMessages{});
  ASSERT_EQ(b.state->pending_shown_count, 20u);

  // The late answer stores its bodies, as a10 shows, but must not complete the request that b is
  // waiting for: both its counts stay untouched.
  answer(older_a);
  EXPECT_EQ(b.state->shown_count, 10u);
  EXPECT_EQ(b.state->pending_shown_count, 20u);
  EXPECT_EQ(b.state->selected_conv()->messages.front().id, "b0");
  EXPECT_EQ(body_of("a10"), "body of a10");

  answer(older_b);
  EXPECT_EQ(b.state->shown_count, 20u);
  EXPECT_EQ(b.state->selected_conv()->messages.front().id, "b0");
}

// Offline, the bodies the store held come with the failure: the page shows
// them, and the others say they could not be fetched until a body comes.
TEST_F(SelectionTest, AFailedFetchShowsWhatCameAndMarksTheRest) {
  box.add_thread("m", kFriend, 25);
  b.send(box.loaded());
  open("m0");
  // Takes a copy of the messages, since the list of effects is a temporary that is gone after this
  // line.
  auto asked = b.send(Message::LoadOlderMessages{}).at(0).as<Effect::FetchBodies>().messages;
  ASSERT_EQ(asked.size(), 10u);
  auto answer = asked;
  // Every message of the failed answer is marked as still lacking its body; the first one then
  // gets the text that was held locally and loses the mark.
  for (auto& m : answer) m.body_deferred = true;
  answer[0].body_text = "kept on this computer";
  answer[0].body_deferred = false;
  // Messages and an error travel together in one answer, so the bodies have to be taken over
  // before or despite the error being reported.
  b.send(Message::BodiesFetched{account().id, answer, "connection refused"});
  EXPECT_EQ(b.state->status, "Failed to load message body: connection refused");
  // The page grows in spite of the failure and the pending count is cleared; otherwise the chat
  // would wait for ever and refuse the next request.
  EXPECT_EQ(b.state->shown_count, 20u);
  EXPECT_FALSE(b.state->pending_shown_count);
  EXPECT_EQ(body_of(asked[0].id), "kept on this computer");
  EXPECT_FALSE(b.state->body_not_fetched(asked[0]));
  EXPECT_TRUE(b.state->body_not_fetched(asked[1]));

  answer[1].body_text = "fetched later";
  answer[1].body_deferred = false;
  // A later answer without an error, for a single message, replaces the missing body and lifts its
  // mark.
  b.send(Message::BodiesFetched{account().id, {answer[1]}, std::nullopt});
  EXPECT_EQ(body_of(asked[1].id), "fetched later");
  EXPECT_FALSE(b.state->body_not_fetched(asked[1]));
}

TEST_F(SelectionTest, FetchedBodiesReachSearchResultsToo) {
  box.add_thread("m", kFriend, 3);
  b.send(box.loaded());
  b.send(Message::SearchChanged{"hello", {}});
  // The generation is read from the state so that the result belongs to the search just started.
  b.send(Message::SearchResults{Names{"m1"}, account().id, b.state->search_generation});
  b.send(Message::BodiesFetched{account().id, with_bodies({box.messages[1]})});
  // The search hit is m1, yet the result holds its whole conversation, which is why m1 is at index
  // 1. Results and the account's lists both have to receive the body, since either may be on
  // screen.
  EXPECT_EQ(b.state->search_results->front().messages[1].body_text, "body of m1");
  EXPECT_EQ(body_of("m1"), "body of m1");
}

// A render may still hold the list it was given when bodies arrive: the
// results change, that list stays as it was.
TEST_F(SelectionTest, FetchedBodiesLeaveAListHandedOutAsItWas) {
  box.add_thread("m", kFriend, 3);
  b.send(box.loaded());
  b.send(Message::SearchChanged{"hello", {}});
  b.send(Message::SearchResults{Names{"m1"}, account().id, b.state->search_generation});
  // Taken before the bodies come and kept across the change. The update may not write into this
  // list; it has to show up in what the next call to visible_conversations returns.
  const auto shown = b.state->visible_conversations();
  b.send(Message::BodiesFetched{account().id, with_bodies({box.messages[1]})});
  EXPECT_EQ(shown->front().messages[1].body_text, "");
  EXPECT_EQ(b.state->visible_conversations()->front().messages[1].body_text, "body of m1");
}

TEST_F(SelectionTest, BackfillRunsWhileItBringsBodies) {
  box.add_thread("m", kFriend, 3);
  b.send(box.loaded());
  struct Case {
    std::vector<core::model::Message> fetched;
    bool more;
    Names expected;
  };
  // The cases share one state, so each uses another message: a body that came in an earlier case
  // would no longer be new. Another round starts only if a body arrived and the provider has more.
  // The last case returns m2 without any body, which counts as no progress.
  const Case cases[] = {
      {with_bodies({box.messages[0]}), true, {"Backfill"}},
      {with_bodies({box.messages[1]}), false, {}},
      // Nothing new although the provider reports more: stop, do not spin.
      {{}, true, {}},
      {{box.messages[2]}, true, {}},
  };
  for (const auto& c : cases) {
    auto effects = b.send(Message::BackfillFetched{account().id, std::make_pair(c.fetched, c.more)});
    EXPECT_EQ(effect_names(effects), c.expected);
  }
  EXPECT_EQ(body_of("m0"), "body of m0");
  // A failed round ends the back-fill instead of trying again at once.
  EXPECT_TRUE(b.send(Message::BackfillFetched{account().id, std::unexpected("offline")}).empty());
  // The id is freshly made and belongs to no account, so bodies and a promise of more are both
  // ignored.
  EXPECT_TRUE(
      b.send(Message::BackfillFetched{core::Uuid::new_v4(), std::make_pair(with_bodies({box.messages[0]}), true)})
          .empty());
}

TEST(PruneTest, EveryBoundedAccountInOrder) {
  // The first account is given no window of its own and is expected to be pruned, so the default
  // of test_account has a limit. AllTime removes nothing and gets no effect, leaving two for three
  // accounts.
  Booted b({test_account("One", "one@example.org"), test_account("All", "all@example.org", RetentionWindow::AllTime),
            test_account("Three", "three@example.org", RetentionWindow::Days7)});
  auto effects = b.state->prune_all();
  ASSERT_EQ(effect_names(effects), (Names{"Prune", "Prune"}));
  EXPECT_EQ(effects[0].as<Effect::Prune>().account.display_name, "One");
  EXPECT_EQ(effects[1].as<Effect::Prune>().account.display_name, "Three");
}

TEST_F(SelectionTest, BatchActionsOnTheCheckedMessagesOfTheOpenChat) {
  struct Case {
    Message action;
    std::string text;
    std::string kind;  // move destination, or "trash" / "delete"
  };
  // Restoring is a move with INBOX as its destination, so its kind is that folder's name. Each
  // text counts two messages although three are ticked.
  const Case cases[] = {
      {Message::TrashChecked{}, "Moved 2 message(s) to Trash.", "trash"},
      {Message::ConfirmDeleteChecked{}, "Permanently deleted 2 message(s).", "delete"},
      {Message::MoveCheckedTo{"Archive"}, "Moved 2 message(s) to Archive.", "Archive"},
      {Message::RestoreChecked{}, "Moved 2 message(s) to INBOX.", "INBOX"},
  };
  box.add_thread("a", kFriend, 3);
  box.add_thread("b", kOther, 2);
  b.send(box.loaded());
  // The mailbox is loaded once for all cases, and each action closes the chat, so every round has
  // to open it and enter selection mode again.
  for (const auto& c : cases) {
    open("a0");
    b.send(Message::ToggleBatchMode{});
    // Ticked out of order on purpose: the targets come out as a0, a2, the order of the
    // conversation, and b0 is left out because it is not in the open chat.
    for (const auto* id : {"a2", "b0", "a0"}) b.send(Message::ToggleChecked{id});  // b0 is elsewhere
    // Opens the delete question before every action. The delete case needs it to have something to
    // confirm, and in the others it shows that the action clears the question too.
    b.send(Message::RequestDeleteChecked{});
    auto effects = b.send(c.action);
    ASSERT_EQ(effect_names(effects), (Names{"Batch"})) << c.text;
    const auto& batch = effects[0].as<Effect::Batch>();
    EXPECT_EQ(ids_of(batch.targets), (Names{"a0", "a2"}));
    EXPECT_EQ(batch.success_text, c.text);
    // Gives a null pointer for an action that is not a move; trash and delete are then told apart
    // by their verb.
    const auto* move = std::get_if<effect::BatchAction::Move>(&batch.action.value);
    EXPECT_EQ(move != nullptr ? move->destination : std::string(batch.action.verb()), c.kind);
    // Closed and out of selection mode before the answer arrives.
    EXPECT_FALSE(b.state->selected_conversation);
    EXPECT_FALSE(b.state->batch_mode);
    EXPECT_FALSE(b.state->confirm_delete);
    EXPECT_TRUE(b.state->checked.empty());
  }
}

TEST_F(SelectionTest, BatchActionsWithoutTargetsDoNothing) {
  box.add_thread("a", kFriend, 2);
  box.add_thread("b", kOther, 2);
  b.send(box.loaded());
  b.send(Message::ToggleChecked{"b0"});
  EXPECT_TRUE(b.send(Message::TrashChecked{}).empty());  // nothing open
  open("a0");
  b.send(Message::ToggleBatchMode{});
  b.send(Message::ToggleChecked{"b0"});
  EXPECT_TRUE(b.send(Message::TrashChecked{}).empty());
  EXPECT_TRUE(b.send(Message::RestoreChecked{}).empty());
  // With no message of the open chat to act on, the action leaves selection mode on and writes no
  // status, so the user can go on ticking.
  EXPECT_TRUE(b.state->batch_mode);
  EXPECT_EQ(b.state->status, "");
}

TEST_F(SelectionTest, SelectionModeAndCheckAll) {
  box.add_thread("a", kFriend, 3);
  b.send(box.loaded());
  // With no chat open there is nothing that "all" could refer to, and the delete question below
  // does not open without ticked messages either.
  b.send(Message::SetAllChecked{true});
  EXPECT_TRUE(b.state->checked.empty());  // nothing open
  b.send(Message::RequestDeleteChecked{});
  EXPECT_FALSE(b.state->confirm_delete);
  open("a0");
  b.send(Message::ToggleBatchMode{});
  b.send(Message::SetAllChecked{true});
  EXPECT_EQ(b.state->checked, (state::IdSet{"a0", "a1", "a2"}));
  b.send(Message::RequestDeleteChecked{});
  EXPECT_TRUE(b.state->confirm_delete);
  // Leaving selection mode has to drop the ticks and the open question together; a question left
  // behind would ask about messages no longer ticked.
  b.send(Message::ToggleBatchMode{});
  EXPECT_TRUE(b.state->checked.empty());
  EXPECT_FALSE(b.state->confirm_delete);
}

TEST_F(SelectionTest, BatchFinishedShowsTheTextAndReloads) {
  auto effects = b.send(Message::BatchFinished{"Moved 2 message(s) to Trash.", account().id});
  EXPECT_EQ(effect_names(effects), (Names{"LoadAccount"}));
  EXPECT_EQ(b.state->status, "Moved 2 message(s) to Trash.");
  // An account that is not known has nothing to reload, but its text is still shown, so the
  // outcome of the batch is not lost.
  EXPECT_TRUE(b.send(Message::BatchFinished{"Could not trash", core::Uuid::new_v4()}).empty());
  EXPECT_EQ(b.state->status, "Could not trash");
}

}  // namespace
}  // namespace vandorelle::app_logic::testing
