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

// Every list the state caches is made here, as a changeable object behind a
// read-only pointer, so that its last holder may change it in place.
ConversationList share_conversations(std::vector<Conversation> list);

// Messages over all conversations of the list.
std::size_t message_count(const std::vector<Conversation>& list);

// A list as a value whose copies share it; changed only through edit(),
// which copies it first while it is shared. Reads as the list itself.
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

  // The list to change in place: copied first while another holder shares it.
  std::vector<Conversation>& edit();
  // Whether this value holds the list's only reference, so that dropping it
  // frees the messages.
  bool sole_holder() const { return list_.use_count() == 1; }

 private:
  ConversationList list_;
};

}  // namespace vandorelle::app_logic::state
