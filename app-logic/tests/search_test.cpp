// The search box's state: query, debounce by generation, results.

#include <gtest/gtest.h>

#include <functional>

#include "app-logic/effect/search_answer.hpp"
#include "app-logic/tests/support/mailbox.hpp"

namespace vandorelle::app_logic::testing {
namespace {

using state::Effect;
using state::Message;
using Names = std::vector<std::string>;
using Pills = std::vector<state::msg::SearchPill>;

const std::string kFriend = "friend@gmail.com";
const std::string kOther = "other@yahoo.com";

struct SearchTest : ::testing::Test {
  SearchTest() : b({test_account("One", "one@example.org"), test_account("Two", "two@example.org")}), box(account()) {
    box.add_thread("f", kFriend, 2);
    box.add("o0", kOther, "Archive");
    box.add("t0", "binned@outlook.com", "Trash");
    b.send(box.loaded());
  }
  const core::model::Account& account() const { return b.state->config.accounts[0]; }
  std::uint64_t generation() const { return b.state->search_generation; }
  state::Effects results(Names ids) { return b.send(Message::SearchResults{std::move(ids), account().id, generation()}); }
  // The search the pause in typing starts.
  Effect::Search search() {
    auto effects = b.send(Message::SearchDebounced{generation()});
    return effects.at(0).as<Effect::Search>();
  }
  // Each visible conversation's label and message ids.
  std::vector<std::pair<std::string, Names>> shown() const {
    std::vector<std::pair<std::string, Names>> out;
    for (const auto& c : *b.state->visible_conversations()) out.emplace_back(c.label(), ids_of(c.messages));
    return out;
  }

  Booted b;
  Mailbox box;
};

TEST_F(SearchTest, EffectiveQueryAndUnusedFields) {
  struct Case {
    std::string text;
    Pills pills;
    std::string query;
    Names unused;
  };
  const Case cases[] = {
      {"  hello world \n", {}, "hello world", {"from", "to", "subject", "body"}},
      {"q3", {{"from", " bob "}, {"subject", "  "}}, "from:bob q3", {"to", "body"}},
      {" ", {{"to", "ann"}}, "to:ann", {"from", "subject", "body"}},
      {"", {{"TO", "ann"}}, "TO:ann", {"from", "to", "subject", "body"}},  // field names compare exactly
      {"", {{"body", ""}}, "", {"from", "to", "subject"}},
  };
  for (const auto& c : cases) {
    b.send(Message::SearchChanged{c.text, c.pills});
    EXPECT_EQ(b.state->effective_search_query(), c.query) << c.text;
    EXPECT_EQ(b.state->unused_search_fields(), c.unused) << c.text;
  }
}

TEST_F(SearchTest, TypingBumpsTheGenerationAndWaitsForAPause) {
  b.send(Message::SelectConversation{0});
  const auto before = generation();
  auto effects = b.send(Message::SearchChanged{"hel", {}});
  ASSERT_EQ(effect_names(effects), (Names{"DebounceSearch"}));
  EXPECT_EQ(effects[0].as<Effect::DebounceSearch>().generation, before + 1);
  EXPECT_FALSE(b.state->selected_conversation);
  effects = b.send(Message::SearchChanged{"hello", {}});
  EXPECT_EQ(generation(), before + 2);

  EXPECT_TRUE(b.send(Message::SearchDebounced{before + 1}).empty());  // an earlier keystroke
  effects = b.send(Message::SearchDebounced{generation()});
  ASSERT_EQ(effect_names(effects), (Names{"Search"}));
  const auto& search = effects[0].as<Effect::Search>();
  EXPECT_EQ(search.query, "hello");
  EXPECT_EQ(search.generation, generation());
  EXPECT_EQ(search.account.id, account().id);

  b.state->selected_account.reset();
  EXPECT_TRUE(b.send(Message::SearchDebounced{generation()}).empty());
}

TEST_F(SearchTest, AnEmptyQueryRemovesTheResultsAtOnce) {
  b.send(Message::SearchChanged{"hello", {}});
  results({"f0"});
  ASSERT_TRUE(b.state->search_results);
  EXPECT_TRUE(b.send(Message::SearchChanged{"  ", {{"from", " "}}}).empty());
  EXPECT_FALSE(b.state->search_results);
  EXPECT_EQ(b.state->visible_conversations()->size(), 2u);
}

TEST_F(SearchTest, ResultsRegroupTheAccountsMailUnified) {
  b.send(Message::SelectFolder{"INBOX"});
  b.send(Message::SearchChanged{"hello", {}});
  results({"f1", "o0", "t0", "unknown"});
  auto visible = b.state->visible_conversations();
  // Trashed mail makes no search conversation; the friend's chat is whole.
  ASSERT_EQ(visible->size(), 2u);
  EXPECT_EQ(ids_of((*visible)[0].messages), (Names{"o0"}));
  EXPECT_EQ(ids_of((*visible)[1].messages), (Names{"f0", "f1"}));
  results({});
  EXPECT_TRUE(b.state->visible_conversations()->empty());
}

// While the user types, answer after answer is matched against the same
// unified grouping, made once per change of the mail; when every
// conversation has a hit, the list shown is that grouping itself.
TEST_F(SearchTest, AnswersReuseTheUnifiedGrouping) {
  b.send(Message::SearchChanged{"hello", {}});
  const auto unified = b.state->unified_conversations_cached(account().id);
  results({"f0", "o0"});
  EXPECT_EQ(b.state->visible_conversations(), unified);
  results({"f1"});
  ASSERT_EQ(b.state->visible_conversations()->size(), 1u);
  EXPECT_EQ(ids_of(b.state->visible_conversations()->front().messages), (Names{"f0", "f1"}));
  b.send(Message::ClearSearch{});
  EXPECT_EQ(b.state->unified_conversations_cached(account().id), unified);
  EXPECT_EQ(b.state->visible_conversations(), unified);
}

// The results keep the titles they were cut with: a rename while they are
// shown must reach them, whether they share the unified list or not.
TEST_F(SearchTest, ARenameReachesTheResultsShown) {
  const std::vector<Names> answers = {{"f0"}, {"f0", "o0"}};
  for (const auto& ids : answers) {
    const auto title = "Friend of " + std::to_string(ids.size());
    b.send(Message::SearchChanged{"hello", {}});
    results(ids);
    b.send(Message::BeginRenameConversation{row_with(*b.state, "f0")});
    b.send(Message::RenameConversationInput{title});
    b.send(Message::ConfirmRenameConversation{});
    const auto visible = b.state->visible_conversations();
    ASSERT_EQ(visible->size(), ids.size());
    EXPECT_EQ((*visible)[row_with(*b.state, "f0")].label(), title);
  }
}

TEST_F(SearchTest, StaleAnswersAreDroppedSilently) {
  b.send(Message::SearchChanged{"hel", {}});
  const auto old = generation();
  const auto status = b.state->status;
  b.send(Message::SearchChanged{"hell", {}});
  b.send(Message::SearchResults{Names{"f0"}, account().id, old});
  b.send(Message::SearchResults{std::unexpected("index busy"), account().id, old});
  EXPECT_FALSE(b.state->search_results);
  EXPECT_EQ(b.state->status, status);

  b.send(Message::SearchResults{std::unexpected("index busy"), account().id, generation()});
  EXPECT_EQ(b.state->status, "Search failed: index busy");
  EXPECT_FALSE(b.state->search_results);

  // Switching account clears the search; the old account's answer is ignored.
  const auto before_switch = generation();
  b.send(Message::SelectAccount{1});
  b.send(Message::SearchChanged{"hell", {}});
  b.send(Message::SearchResults{Names{"f0"}, account().id, before_switch});
  b.send(Message::SearchResults{Names{"f0"}, account().id, generation()});
  EXPECT_FALSE(b.state->search_results);
}

// A chat opened from the list while the search ran stays the same chat when
// the answer comes: found again in the new list, or closed when it is gone.
TEST_F(SearchTest, AnswersNeverSwapTheOpenChat) {
  b.send(Message::SearchChanged{"hello", {}});
  b.send(Message::SelectConversation{row_with(*b.state, "f0")});
  results({"o0", "f1"});
  ASSERT_TRUE(b.state->selected_conv());
  EXPECT_EQ(b.state->selected_conv()->messages.front().id, "f0");
  EXPECT_EQ(b.state->selected_conversation, row_with(*b.state, "f0"));

  const auto stale = generation();
  b.send(Message::SearchChanged{"other", {}});
  b.send(Message::SelectConversation{row_with(*b.state, "o0")});
  b.send(Message::SearchResults{Names{"f0"}, account().id, stale});
  EXPECT_EQ(b.state->selected_conv()->messages.front().id, "o0");

  results({"f0"});
  EXPECT_FALSE(b.state->selected_conversation);
}

TEST_F(SearchTest, ClearingInvalidatesEverythingInFlight) {
  b.send(Message::SearchChanged{"hello", {{"from", "bob"}}});
  results({"f0"});
  const auto before = generation();
  b.send(Message::ClearSearch{});
  EXPECT_EQ(generation(), before + 1);
  EXPECT_EQ(b.state->search_text, "");
  EXPECT_TRUE(b.state->search_pills.empty());
  EXPECT_FALSE(b.state->search_results);
  EXPECT_EQ(b.state->visible_conversations()->size(), 2u);
  EXPECT_TRUE(b.send(Message::SearchDebounced{before}).empty());
}

// The answer cut on the search's worker shows what cutting it on the UI
// thread shows, and when every conversation has a hit it is the unified list
// itself.
TEST_F(SearchTest, AnswersCutOnTheWorkerShowWhatTheUiThreadWould) {
  box.add("p0", "third@example.net");
  b.send(box.loaded());
  struct Case {
    const char* name;
    Names ids;
    bool whole;
  };
  const Case cases[] = {
      {"every message", {"f0", "f1", "o0", "p0"}, true},
      {"spread over every conversation", {"p0", "o0", "f1"}, true},
      {"packed into one conversation", {"f1", "f0"}, false},
      {"some, among unknown and trashed ids", {"unknown", "o0", "t0"}, false},
      {"none", {}, false},
  };
  for (const auto& c : cases) {
    b.send(Message::SearchChanged{c.name, {}});
    const auto unified = b.state->unified_conversations_cached(account().id);
    b.send(effect::search_answer(search(), c.ids));
    const auto on_worker = shown();
    EXPECT_EQ(b.state->visible_conversations() == unified, c.whole) << c.name;
    results(c.ids);
    EXPECT_EQ(on_worker, shown()) << c.name;
  }
}

// An answer cut from the unified list as it was when the search started is
// cut again, off the UI thread, from the mail as it is when the mail was
// grouped anew meanwhile; the results shown stay until then.
TEST_F(SearchTest, AnAnswerCutBeforeTheMailChangedIsCutAgain) {
  b.send(Message::SearchChanged{"hello", {}});
  results({"o0"});
  const auto before = shown();
  const auto started = search();
  box.add("f2", kFriend);
  b.send(box.loaded());
  auto again = b.send(effect::search_answer(started, Names{"f0", "unknown"}));
  EXPECT_EQ(shown(), before);
  ASSERT_EQ(effect_names(again), Names{"Search"});
  b.send(effect::search_answer(again.at(0).as<Effect::Search>(), Names{"f0", "unknown"}));
  const auto on_worker = shown();
  ASSERT_EQ(on_worker.size(), 1u);
  EXPECT_EQ(on_worker[0].second, (Names{"f0", "f1", "f2"}));
  results({"f0", "unknown"});
  EXPECT_EQ(on_worker, shown());
}

// Changes that move no conversation (a seen flag, a body, a title) leave
// the grouping as it was: an answer cut before them is taken row by row
// from the lists as patched, with no search run again.
TEST_F(SearchTest, AnAnswerCutBeforeAPatchIsTakenByRow) {
  const auto unread = [&] { b.send(Message::MarkMessageUnread{"f1"}); };
  const auto is_unread = [](const core::model::Conversation& c) { return !c.messages[1].seen; };
  const auto rename = [&] {
    b.send(Message::BeginRenameConversation{row_with(*b.state, "f0")});
    b.send(Message::RenameConversationInput{"Pal"});
    b.send(Message::ConfirmRenameConversation{});
  };
  const auto is_renamed = [](const core::model::Conversation& c) { return c.label() == "Pal"; };
  struct Case {
    const char* what;
    Names ids;
    std::function<void()> change;
    std::function<bool(const core::model::Conversation&)> shows_change;
  };
  const Case cases[] = {
      {"a seen change, some hit", {"f1"}, unread, is_unread},
      {"a seen change, all hit", {"f0", "o0"}, unread, is_unread},
      {"a title change", {"f0"}, rename, is_renamed},
  };
  for (const auto& c : cases) {
    b.send(Message::MarkViewed{"f1"});
    b.send(Message::SearchChanged{c.what, {}});
    const auto started = search();
    c.change();
    EXPECT_TRUE(b.send(effect::search_answer(started, c.ids)).empty()) << c.what;
    const auto taken = shown();
    results(c.ids);
    EXPECT_EQ(taken, shown()) << c.what;
    // The conversations shown are the patched ones.
    const auto visible = b.state->visible_conversations();
    EXPECT_TRUE(c.shows_change((*visible)[row_with(*b.state, "f1")])) << c.what;
  }
}

}  // namespace
}  // namespace vandorelle::app_logic::testing
