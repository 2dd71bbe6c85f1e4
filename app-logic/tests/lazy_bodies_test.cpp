// Lists held without bodies: the list, its previews and the open chat's
// bubbles are what they are with every body loaded, and the state holds the
// bodies of the open chat only; a seen change patches the lists in place.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>

#include "app-logic/body/segments.hpp"
#include "app-logic/format/format.hpp"
#include "app-logic/state/bodies.hpp"
#include "app-logic/state/unified.hpp"
#include "app-logic/tests/support/mailbox.hpp"

namespace vandorelle::app_logic::testing {
namespace {

using state::Effect;
using state::Message;

const std::string kFriend = "friend@gmail.com";
const std::string kOther = "other@yahoo.com";
const std::string kTwins = "twins@example.net";

// The list as drawn: label, preview and weight of each row.
using Row = std::tuple<std::string, std::string, bool>;
std::vector<Row> rows(const state::Vandorelle& state) {
  std::vector<Row> out;
  for (const auto& c : *state.visible_conversations()) {
    const bool unread = std::ranges::any_of(c.messages, [](const auto& m) { return !m.seen && !m.from_me; });
    out.emplace_back(c.label(), format::truncate(c.messages.back().body_text, 48), unread);
  }
  return out;
}

// The open chat's bubbles: id, text and HTML of each message.
using Bubble = std::tuple<std::string, std::string, std::optional<std::string>, bool>;
std::vector<Bubble> bubbles(const state::Vandorelle& state) {
  std::vector<Bubble> out;
  const auto open = state.selected_conv();
  for (const auto& m : open->messages) {
    out.emplace_back(m.id, m.body_text, m.body_html.to_optional(), m.body_deferred);
  }
  return out;
}

struct LazyBodiesTest : ::testing::Test {
  LazyBodiesTest() : box(test_account("One", "one@example.org")), full({box.account}), lazy({box.account}) {
    const std::string filler = " and then a line long enough to be cut in the list\nsecond line é";
    for (int i = 0; i < 3; ++i) box.add("f" + std::to_string(i), kFriend, "INBOX", "friend " + std::to_string(i) + filler);
    box.add("o0", kOther, "INBOX", "other" + filler).body_html = "<p>other <b>html</b></p>";
    box.add("o1", kOther, "Archive", "short");
    box.messages[0].seen = true;
    full.send(box.loaded());
    lazy.send(cached_without_bodies());
  }

  // The lists per folder and unified, as the store's header read and the
  // load effect give them.
  template <typename Loaded>
  Message without_bodies() const {
    return without_bodies<Loaded>(box.messages);
  }
  template <typename Loaded>
  Message without_bodies(std::vector<core::model::Message> messages) const {
    for (auto& m : messages) state::defer_body(m);
    auto per_folder = core::grouping::group_scoped(messages, box.account, false);
    auto unified = state::group_unified(per_folder, box.account, {});
    return Loaded{box.account.id, std::move(per_folder), std::move(unified)};
  }
  Message cached_without_bodies() const { return without_bodies<Message::CachedAccountLoaded>(); }

  // Answers a body fetch from the mailbox, as the store would.
  void answer(const state::Effects& effects) {
    ASSERT_EQ(effects.size(), 1u);
    std::vector<core::model::Message> read;
    for (const auto& wanted : effects[0].as<Effect::FetchBodies>().messages) {
      for (const auto& m : box.messages) {
        if (m.id == wanted.id && m.row == wanted.row) read.push_back(m);
      }
    }
    lazy.send(Message::BodiesFetched{box.account.id, std::move(read)});
  }

  state::Effects open(Booted& b, const std::string& id) {
    return b.send(Message::SelectConversation{row_with(*b.state, id)});
  }

  // Messages of the lazy state's lists holding more than a preview.
  std::size_t with_bodies() const {
    std::size_t n = 0;
    for (const auto& c : lazy.state->conversations.at(box.account.id)) {
      for (const auto& m : c.messages) n += m.body_deferred ? 0 : 1;
    }
    return n;
  }

  Mailbox box;
  Booted full;
  Booted lazy;
};

TEST_F(LazyBodiesTest, ListPreviewsAndBubblesAreTheSameAsWithEveryBodyLoaded) {
  EXPECT_EQ(rows(*lazy.state), rows(*full.state));
  EXPECT_EQ(with_bodies(), 0u);
  // The unified list grouped by the load is the one the state would group.
  auto regrouped = *lazy.state->unified_conversations_cached(box.account.id);
  lazy.state->invalidate_visible_data();
  EXPECT_EQ(rows(*lazy.state), rows(*full.state));
  ASSERT_EQ(lazy.state->unified_conversations_cached(box.account.id)->size(), regrouped.size());

  for (const std::string id : {"f0", "o0"}) {
    EXPECT_TRUE(open(full, id).empty());
    auto effects = open(lazy, id);
    answer(effects);
    auto shown = bubbles(*full.state);
    EXPECT_EQ(bubbles(*lazy.state), shown) << id;
    EXPECT_EQ(rows(*lazy.state), rows(*full.state)) << id;
    // Only the open chat's messages hold their bodies.
    EXPECT_EQ(with_bodies(), shown.size()) << id;
  }
  // Back to a chat read before: its bodies come from the cache at once.
  EXPECT_TRUE(open(lazy, "f1").empty());
  open(full, "f1");
  EXPECT_EQ(bubbles(*lazy.state), bubbles(*full.state));
}

TEST_F(LazyBodiesTest, AReloadKeepsTheOpenChatsBodiesAndClosingGivesThemBack) {
  answer(open(lazy, "f2"));
  open(full, "f2");
  box.add("f3", kFriend, "INBOX", "news");
  full.send(box.loaded());
  auto effects = lazy.send(cached_without_bodies());
  EXPECT_TRUE(effects.empty());  // a cached list never replaces a loaded one
  effects = lazy.send(without_bodies<Message::AccountLoaded>());
  // The new message's body is read; the others stay shown meanwhile.
  ASSERT_FALSE(effects.empty());
  EXPECT_EQ(ids_of(effects[0].as<Effect::FetchBodies>().messages), std::vector<std::string>{"f3"});
  answer({effects[0]});
  EXPECT_EQ(bubbles(*lazy.state), bubbles(*full.state));
  EXPECT_EQ(rows(*lazy.state), rows(*full.state));

  lazy.send(Message::CloseConversation{});
  EXPECT_EQ(with_bodies(), 0u);
  EXPECT_EQ(rows(*lazy.state), rows(*full.state));
}

TEST_F(LazyBodiesTest, ASeenChangeReplacesTheMessageWithoutGroupingAgain) {
  auto before = lazy.state->visible_conversations();
  const std::size_t row = row_with(*lazy.state, "f2");
  const auto* unchanged = &(*before)[row_with(*lazy.state, "o0")].messages.back();
  lazy.send(Message::MarkViewed{"f2"});
  full.send(Message::MarkViewed{"f2"});
  auto after = lazy.state->visible_conversations();
  EXPECT_NE(after, before);  // a new list, so that the views draw it again
  EXPECT_EQ(rows(*lazy.state), rows(*full.state));
  EXPECT_TRUE((*after)[row].messages.back().seen);
  EXPECT_FALSE((*before)[row].messages.back().seen);  // a list still held is left as it was
  // Messages the change did not touch are shared by the old and new lists,
  // and the unified list shares the changed one with the per-folder list.
  EXPECT_EQ(&(*after)[row_with(*lazy.state, "o0")].messages.back(), unchanged);
  const auto& unified = (*after)[row].messages;
  for (const auto& c : lazy.state->conversations.at(box.account.id)) {
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
      if (c.messages[i].id == "f2") {
        EXPECT_EQ(c.messages.shared(i), unified.shared(unified.size() - 1));
      }
    }
  }
}

// Messages without Message-ID whose headers are identical share their
// computed id, yet each is its own cache row with its own body. Each bubble
// shows its own: fetched, read again from the cache, and after a back-fill.
TEST_F(LazyBodiesTest, TwinsSharingAnIdEachShowTheirOwnBody) {
  const std::string twin = "hash:00000000000000a1";
  struct Twin {
    core::model::StoredRow row;
    std::string text, html;
  };
  const std::vector<Twin> twins = {{{"INBOX", 11}, "first twin", "<p>first <b>twin</b></p>"},
                                   {{"INBOX", 12}, "second twin", "<p>second <i>twin</i></p>"},
                                   {{"Archive", 5}, "archived twin", "<p>archived</p>"}};
  for (const auto& t : twins) {
    auto& m = box.add(twin, kTwins, t.row.folder, t.text);
    m.row = t.row;
    m.body_html = t.html;
    m.date = core::DateTime::from_unix(1'800'000'000);
  }
  full.send(box.loaded());
  // As the cache holds them before any body is fetched.
  auto header_only = box.messages;
  for (auto& m : header_only) {
    if (m.id == twin) m.body_text.clear();
  }
  lazy.send(without_bodies<Message::AccountLoaded>(header_only));
  for (auto* b : {&full, &lazy}) b->send(Message::SelectFolder{"INBOX"});

  auto shown_own_bodies = [&] {
    EXPECT_EQ(bubbles(*lazy.state), bubbles(*full.state));
    const auto open = lazy.state->selected_conv();
    ASSERT_TRUE(open);
    for (const auto& m : open->messages) {
      if (!m.body_html) continue;
      EXPECT_EQ(*lazy.state->html_body_segments(state::body_key(m), *m.body_html), body::html_to_segments(*m.body_html))
          << m.row->uid;
    }
  };
  auto effects = open(lazy, twin);
  open(full, twin);
  ASSERT_EQ(effects.size(), 1u);
  std::vector<std::optional<core::model::StoredRow>> asked;
  for (const auto& m : effects[0].as<Effect::FetchBodies>().messages) asked.push_back(m.row);
  std::ranges::sort(asked);
  EXPECT_EQ(asked, (std::vector<std::optional<core::model::StoredRow>>{twins[0].row, twins[1].row}));
  answer(effects);
  shown_own_bodies();

  // Leaving and coming back reads them from the bodies kept.
  lazy.send(Message::CloseConversation{});
  EXPECT_TRUE(open(lazy, twin).empty());
  shown_own_bodies();

  // A back-fill answering both twins leaves each list message its own.
  lazy.send(Message::CloseConversation{});
  std::vector<core::model::Message> filled(box.messages.end() - 3, box.messages.end());
  lazy.send(Message::BackfillFetched{box.account.id, std::make_pair(filled, false)});
  std::vector<std::string> previews;
  for (const auto& c : lazy.state->conversations.at(box.account.id)) {
    for (const auto& m : c.messages) {
      if (m.id == twin) previews.push_back(m.body_text);
    }
  }
  std::ranges::sort(previews);
  EXPECT_EQ(previews, (std::vector<std::string>{"archived twin", "first twin", "second twin"}));
}

// What a deferred message keeps of its body is enough for the list to make
// the same preview as from the whole body, at and around the cut.
TEST(DeferredPreview, TheKeptStartPreviewsAsTheWholeBody) {
  const std::string a47(47, 'a');
  const std::vector<std::string> bodies = {
      a47,           a47 + "b",          a47 + "bc",          a47 + "bcd",          a47 + "\u00e9\u00e9\u00e9",
      a47 + "\r\nx", a47 + "b\n\u00e9 rest", std::string(60, ' '), "short \u20ac text",
  };
  for (const std::string& body : bodies) {
    core::model::Message m;
    m.body_text = body;
    state::defer_body(m);
    EXPECT_TRUE(m.body_deferred);
    EXPECT_EQ(format::truncate(m.body_text, state::kListPreviewChars), format::truncate(body, state::kListPreviewChars))
        << body;
  }
}

}  // namespace
}  // namespace vandorelle::app_logic::testing
