// Bodies in the lists: fetched ones applied, and those of the open
// conversation attached from the cache while it is open.

#include <algorithm>
#include <map>

#include "app-logic/state/vandorelle.hpp"

namespace vandorelle::app_logic::state {

// Looks each listed message up by body_key and returns nothing for those not fetched. With
// `for_open`, bodies that arrived also go into body_cache, where sync_open_bodies finds them
// later.
void Vandorelle::apply_fetched_bodies(const Uuid& account_id, const std::vector<MailMessage>& fetched,
                                      bool for_open) {
  std::map<BodyKey, const MailMessage*> by_key;
  for (const auto& message : fetched) by_key[body_key(message)] = &message;  // a later duplicate wins
  if (for_open) {
    for (const auto& [key, message] : by_key) {
      if (!needs_body(*message)) body_cache.put(*message);
    }
  }
  // Empty when another account is selected: a deferred message there is then deferred again below.
  const IdSet open = selected_account_id() == account_id ? selected_conversation_ids() : IdSet{};
  change_messages(account_id, [&](const MailMessage& message) -> std::optional<MailMessage> {
    auto it = by_key.find(body_key(message));
    if (it == by_key.end()) return std::nullopt;
    MailMessage out = message;
    out.body_text = it->second->body_text;
    out.body_html = it->second->body_html;
    out.attachments = it->second->attachments;
    out.body_deferred = false;
    // A list read without bodies keeps only the preview of the others.
    if (message.body_deferred && !open.contains(message.id)) defer_body(out);
    // Records only bodies put in here, so that sync_open_bodies takes out no body the list already
    // had.
    if (message.body_deferred && !out.body_deferred) attached_bodies.insert(message.id);
    return out;
  });
}

// Works both ways: bodies of messages no longer open are deferred again, cached bodies of the open
// ones attached.
void Vandorelle::sync_open_bodies() {
  const auto selected = selected_account_id();
  const IdSet open = selected ? selected_conversation_ids() : IdSet{};
  IdSet leaving;
  for (const auto& id : attached_bodies) {
    if (!open.contains(id)) leaving.insert(id);
  }
  bool attach = false;
  if (auto conversation = selected ? selected_conv() : std::nullopt) {
    for (const auto& message : conversation->messages) {
      attach = attach || (message.body_deferred && body_cache.find(message) != nullptr);
    }
  }
  // Spares walking every list when nothing would change.
  if (!attach && leaving.empty()) return;
  // Every account is walked, since attached_bodies holds bare ids and the conversation left may
  // belong to an account no longer selected.
  for (auto& [account_id, list] : conversations) {
    const bool shown = account_id == selected;
    change_messages(account_id, [&](const MailMessage& message) -> std::optional<MailMessage> {
      if (!message.body_deferred && leaving.contains(message.id)) {
        MailMessage out = message;
        defer_body(out);
        return out;
      }
      if (!shown || !message.body_deferred || !open.contains(message.id)) return std::nullopt;
      const Bodies* bodies = body_cache.find(message);
      if (bodies == nullptr) return std::nullopt;
      MailMessage out = message;
      attach_body(out, *bodies);
      attached_bodies.insert(message.id);
      return out;
    });
  }
  // `leaving` holds no open id, so the ids inserted in the loop stay.
  std::erase_if(attached_bodies, [&](const std::string& id) { return leaving.contains(id); });
}

// Forgets what was attached, then attaches anew from the cache and asks ensure_open_bodies for the
// rest. A body still in a list whose id is cleared here is no longer taken out by
// sync_open_bodies.
Effects Vandorelle::reattach_open_bodies() {
  attached_bodies.clear();
  sync_open_bodies();
  // Read after the sync, so that bodies just attached do not count as missing.
  auto conversation = selected_conv();
  if (!conversation) return {};
  const auto& messages = conversation->messages;
  const bool missing = std::any_of(messages.begin(), messages.end(), [](const auto& m) { return m.body_deferred; });
  return missing ? ensure_open_bodies() : Effects{};
}

}  // namespace vandorelle::app_logic::state
