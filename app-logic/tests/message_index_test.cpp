// Matching search answers against the message ids of a conversation list.

#include "app-logic/state/message_index.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <unordered_map>

namespace vandorelle::app_logic::testing {
namespace {

using state::ConversationList;
using state::MessageIndex;
using Names = std::vector<std::string>;

ConversationList list_of(const std::vector<Names>& conversations) {
  std::vector<core::model::Conversation> out;
  for (const auto& ids : conversations) {
    auto& conversation = out.emplace_back();
    for (const auto& id : ids) {
      core::model::Message message;
      message.id = id;
      conversation.messages.push_back(std::move(message));
    }
  }
  return state::share_conversations(std::move(out));
}

// Two different ids that the index of a list of three messages cannot tell
// apart by their hashes: the same high half (the tag kept of each id) and the
// same low bits (where the lookup starts in its eight slots).
std::pair<std::string, std::string> ids_alike_in_a_small_index() {
  constexpr std::uint64_t kSlotMask = 7;
  // About a quarter of a million tries: a birthday search over 35 bits.
  std::unordered_map<std::uint64_t, std::size_t> seen;
  seen.reserve(1 << 20);
  auto id = [](std::size_t i) { return "<" + std::to_string(i) + "@tag.example>"; };
  for (std::size_t i = 0;; ++i) {
    const auto hash = std::hash<std::string_view>{}(id(i));
    auto [it, fresh] = seen.emplace((hash >> 32) << 3 | (hash & kSlotMask), i);
    if (!fresh) return {id(it->second), id(i)};
  }
}

TEST(MessageIndex, MarksTheConversationsHoldingAnId) {
  const auto list = list_of({{"a1", "a2"}, {"b1"}, {"dup", "c2"}, {"dup"}, {}});
  const MessageIndex index(list);
  struct Case {
    Names ids;
    std::vector<bool> held;
  };
  const Case cases[] = {
      {{}, {false, false, false, false, false}},
      {{"a2"}, {true, false, false, false, false}},
      {{"dup"}, {false, false, true, true, false}},  // one id in two conversations
      {{"unknown", "b1", "b1"}, {false, true, false, false, false}},
      {{"c2", "a1", "dup", "b1"}, {true, true, true, true, false}},
      {{"A1", "a", "a1 "}, {false, false, false, false, false}},  // ids compare exactly
  };
  for (const auto& c : cases) EXPECT_EQ(index.holding(c.ids), c.held) << ::testing::PrintToString(c.ids);
}

// An answer's id that the index cannot tell from a message's by hash must
// neither mark that conversation nor hide a real hit in it.
TEST(MessageIndex, ATagSharedByAnotherIdDecidesNothing) {
  const auto [listed, other] = ids_alike_in_a_small_index();
  const auto list = list_of({{listed, "real"}, {"x"}});
  const MessageIndex index(list);
  EXPECT_EQ(index.holding({other}), (std::vector<bool>{false, false}));
  EXPECT_EQ(index.holding({other, "real"}), (std::vector<bool>{true, false}));
  EXPECT_EQ(index.holding({other, "x", listed}), (std::vector<bool>{true, true}));
}

TEST(MessageIndex, KnowsTheListItWasBuiltFrom) {
  auto list = list_of({{"a"}});
  const MessageIndex index(list);
  EXPECT_TRUE(index.indexes(list));
  EXPECT_FALSE(index.indexes(list_of({{"a"}})));
  list.reset();
  EXPECT_FALSE(index.indexes(list_of({{"a"}})));
}

}  // namespace
}  // namespace vandorelle::app_logic::testing
