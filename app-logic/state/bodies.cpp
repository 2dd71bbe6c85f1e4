// Deferred bodies and the cache of bodies read for the open conversation.

#include "app-logic/state/bodies.hpp"

#include "app-logic/body/utf8.hpp"
#include "providers/parse.hpp"

namespace vandorelle::app_logic::state {

// Moves a message between its full form and a short deferred one, and keeps recently read bodies
// in memory. A deferred message needs its bodies back before it is shown, and attach_body copies
// them from a Bodies value such as BodyCache::find returns. In the cache a list holds the entries
// in order of use and a map points into that list, so put and drop_oldest change both, and the
// byte total, together.
BodyKey body_key(const MailMessage& message) {
  if (!providers::parse::is_hash_identity(message.id)) return {message.id, std::nullopt};
  return {message.id, message.row};
}

bool needs_body(const MailMessage& message) {
  return message.body_deferred || (message.body_text.empty() && (!message.body_html || message.body_html->empty()));
}

void defer_body(MailMessage& message) {
  if (auto cut = body::utf8::offset_of(message.body_text, kDeferredPreviewChars); cut < message.body_text.size()) {
    message.body_text.resize(cut);
    message.body_text.shrink_to_fit();
  }
  message.body_html.reset();
  message.body_deferred = true;
}

void attach_body(MailMessage& message, const Bodies& bodies) {
  message.body_text = bodies.text;
  message.body_html = bodies.html;
  message.attachments = bodies.attachments;
  message.body_deferred = false;
}

void BodyCache::put(const MailMessage& message) {
  BodyKey key = body_key(message);
  // A second put under one key replaces the first, whose bytes must come off the total or it would
  // only grow.
  if (auto it = by_key_.find(key); it != by_key_.end()) {
    bytes_ -= it->second->bytes;
    order_.erase(it->second);
    by_key_.erase(it);
  }
  Entry entry{key, {message.body_text, message.body_html, message.attachments}, 0};
  entry.bytes = key.id.size() + entry.bodies.text.size() + (entry.bodies.html ? entry.bodies.html->size() : 0);
  bytes_ += entry.bytes;
  order_.push_front(std::move(entry));
  by_key_.emplace(std::move(key), order_.begin());
  // The newest entry stays even when it alone is over the bound: it is
  // being shown.
  while (bytes_ > max_bytes_ && order_.size() > 1) drop_oldest();
}

const Bodies* BodyCache::find(const MailMessage& message) {
  auto it = by_key_.find(body_key(message));
  if (it == by_key_.end()) return nullptr;
  // splice relinks the node without copying it, so the iterator held in the map stays valid.
  order_.splice(order_.begin(), order_, it->second);
  return &it->second->bodies;
}

void BodyCache::drop_oldest() {
  bytes_ -= order_.back().bytes;
  // The key is read from the list entry, so this must come before pop_back destroys it.
  by_key_.erase(order_.back().key);
  order_.pop_back();
}

}  // namespace vandorelle::app_logic::state
