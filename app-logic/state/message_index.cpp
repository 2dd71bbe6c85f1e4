// Open addressing with linear probing; at most half the slots are used, so a
// lookup ends after a few slots.

#include "app-logic/state/message_index.hpp"

#include <bit>
#include <functional>

namespace vandorelle::app_logic::state {
namespace {

// How many items ahead memory is asked for: enough to cover a load from
// memory with the work on the items in between.
constexpr std::size_t kAhead = 8;

std::uint64_t hash_of(std::string_view id) { return std::hash<std::string_view>{}(id); }
std::uint32_t tag_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

}  // namespace

MessageIndex::MessageIndex(const ConversationList& list) : source_(list), conversations_(list->size()) {
  const std::size_t messages = message_count(*list);
  slots_.resize(std::bit_ceil(messages * 2 + 2));
  mask_ = slots_.size() - 1;
  id_of_.reserve(messages);
  for (std::size_t c = 0; c < list->size(); ++c) {
    for (const auto& message : (*list)[c].messages) {
      insert(hash_of(message.id), static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(id_of_.size()));
      id_of_.emplace_back(message.id);
    }
  }
}

void MessageIndex::insert(std::uint64_t hash, std::uint32_t conversation, std::uint32_t message) {
  std::size_t i = hash & mask_;
  while (slots_[i].message != 0) i = (i + 1) & mask_;
  slots_[i] = {tag_of(hash), conversation, message + 1};
}

// First the tags alone name, per conversation, one message that may be a
// hit; then only those few thousand ids are compared. When a tag matched
// without its id (about one answer in a hundred thousand), another message
// of that conversation may still be a hit: then every tag match is compared.
std::vector<bool> MessageIndex::holding(const std::vector<std::string>& ids) const {
  std::vector<bool> held(conversations_);
  if (confirm(tag_matches(ids, true), ids, held)) return held;
  held.assign(conversations_, false);
  confirm(tag_matches(ids, false), ids, held);
  return held;
}

std::vector<MessageIndex::Candidate> MessageIndex::tag_matches(const std::vector<std::string>& ids,
                                                               bool first_only) const {
  std::vector<Candidate> out;
  std::vector<bool> named(conversations_);
  auto match = [&](std::uint32_t hit, std::uint64_t hash) {
    const auto tag = tag_of(hash);
    // The same id may stand in several conversations: the whole run of used
    // slots is looked at.
    for (std::size_t i = hash & mask_; slots_[i].message != 0; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.tag != tag || (first_only && named[slot.conversation])) continue;
      named[slot.conversation] = true;
      out.push_back({hit, slot.conversation, slot.message - 1});
    }
  };
  std::uint64_t ahead[kAhead] = {};
  for (std::size_t i = 0; i < ids.size() + kAhead; ++i) {
    if (i >= kAhead) match(static_cast<std::uint32_t>(i - kAhead), ahead[i % kAhead]);
    if (i < ids.size()) {
      ahead[i % kAhead] = hash_of(ids[i]);
      __builtin_prefetch(&slots_[ahead[i % kAhead] & mask_]);
    }
  }
  return out;
}

bool MessageIndex::confirm(const std::vector<Candidate>& candidates, const std::vector<std::string>& ids,
                           std::vector<bool>& held) const {
  bool all = true;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // The view first, then the text it points at, once the view is there.
    if (i + 2 * kAhead < candidates.size()) __builtin_prefetch(&id_of_[candidates[i + 2 * kAhead].message]);
    if (i + kAhead < candidates.size()) __builtin_prefetch(id_of_[candidates[i + kAhead].message].data());
    const Candidate& c = candidates[i];
    if (id_of_[c.message] == ids[c.hit]) {
      held[c.conversation] = true;
    } else {
      all = false;
    }
  }
  return all;
}

}  // namespace vandorelle::app_logic::state
