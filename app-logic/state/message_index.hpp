#pragma once
// Where each message id of a conversation list is. Built once per list, so
// that a search answer of tens of thousands of ids is matched by looking each
// id up, without reading the account's hundred thousand messages again. Such
// a match spends its time waiting for memory, so the table is one flat array
// of small slots, and the memory of later items is asked for while the
// current one is looked at.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app-logic/state/shared_conversations.hpp"

namespace vandorelle::app_logic::state {

class MessageIndex {
 public:
  explicit MessageIndex(const ConversationList& list);

  // Whether this index was built from `list`, the same list still alive.
  bool indexes(const ConversationList& list) const { return source_.lock() == list; }

  // For each conversation of the list, whether one of its messages has an
  // id in `ids`. The list must still be alive (see indexes()): the index
  // reads the ids in it.
  std::vector<bool> holding(const std::vector<std::string>& ids) const;

 private:
  // The conversation sits in the slot itself: looking it up elsewhere would
  // cost one more wait for memory per id.
  struct Slot {
    std::uint32_t tag = 0;  // high bits of the id's hash
    std::uint32_t conversation = 0;
    std::uint32_t message = 0;  // message number plus one; 0: free
  };
  // A message whose slot's tag matched the answer's id number `hit`.
  struct Candidate {
    std::uint32_t hit = 0;
    std::uint32_t conversation = 0;
    std::uint32_t message = 0;
  };

  void insert(std::uint64_t hash, std::uint32_t conversation, std::uint32_t message);
  // The messages whose tag matches an id, in the order of `ids`; with
  // `first_only`, only the first such message of each conversation.
  std::vector<Candidate> tag_matches(const std::vector<std::string>& ids, bool first_only) const;
  // Marks in `held` the conversations of the candidates whose id is the hit;
  // whether every candidate's was.
  bool confirm(const std::vector<Candidate>& candidates, const std::vector<std::string>& ids,
               std::vector<bool>& held) const;

  std::weak_ptr<const std::vector<Conversation>> source_;
  std::size_t conversations_ = 0;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  // Each message's id by message number, in list order: views into the
  // source list.
  std::vector<std::string_view> id_of_;
};

}  // namespace vandorelle::app_logic::state
