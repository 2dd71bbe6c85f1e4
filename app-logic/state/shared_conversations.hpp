#pragma once
// Conversation lists held by shared pointer. The unified list, the search
// results taken from it and the visible list shown from them are one list
// where nothing differs: an answer that every conversation meets copies no
// message, and showing any answer copies none.

#include <cstddef>
#include <memory>
#include <vector>

#include "app-logic/state/messages/common.hpp"

namespace vandorelle::app_logic::state {

using ConversationList = std::shared_ptr<const std::vector<Conversation>>;

// Every list the state caches is made here.
ConversationList share_conversations(std::vector<Conversation> list);

// Messages over all conversations of the list.
std::size_t message_count(const std::vector<Conversation>& list);

// Lets go of a cached list and empties `list`; a big one is freed on the
// release thread once the views still showing it let go too.
void release_list(ConversationList& list);

// A list as a value whose copies share it; never changed, only replaced.
// Reads as the list itself.
class SharedConversations {
 public:
  SharedConversations() : SharedConversations(std::vector<Conversation>{}) {}
  // Implicit, so that a plain list stands wherever the results are expected.
  SharedConversations(std::vector<Conversation> list);  // NOLINT(google-explicit-constructor)
  // `list` must come from share_conversations().
  explicit SharedConversations(ConversationList list) : list_(std::move(list)) {}

  const ConversationList& shared() const { return list_; }
  const std::vector<Conversation>& operator*() const { return *list_; }
  const std::vector<Conversation>* operator->() const { return list_.get(); }
  auto begin() const { return list_->begin(); }
  auto end() const { return list_->end(); }
  std::size_t size() const { return list_->size(); }
  bool empty() const { return list_->empty(); }
  const Conversation& front() const { return list_->front(); }
  const Conversation& operator[](std::size_t i) const { return (*list_)[i]; }

 private:
  ConversationList list_;
};

}  // namespace vandorelle::app_logic::state
