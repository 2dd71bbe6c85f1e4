// The reply composer: text, recipients, attachments and sending.

#include "app-logic/state/handlers/handlers.hpp"

namespace vandorelle::app_logic::state {

// Not built yet: recipients are computed empty and sending does nothing.
void Vandorelle::clear_composer() {
  composer_text.clear();
  attachments.clear();
  reply_recipients.reset();
}
Recipients Vandorelle::current_recipients(const Conversation&) const { return {}; }
Effects Vandorelle::send_reply() { return {}; }
Effects Vandorelle::on_sent(const Uuid&, const msg::ReplySent&) { return {}; }

Effects handle(Vandorelle& state, msg::ComposerInput&& m) {
  state.composer_text = std::move(m.text);
  return {};
}

Effects handle(Vandorelle& state, msg::ComposerFocused&& m) {
  state.composer_focused = m.focused;
  return {};
}

Effects handle(Vandorelle&, msg::PickAttachments&&) {
  Effects effects;
  effects.emplace_back(Effect::PickAttachments{});
  return effects;
}

Effects handle(Vandorelle& state, msg::AttachmentsPicked&& m) {
  for (auto& path : m.paths) state.attachments.push_back(std::move(path));
  return {};
}

Effects handle(Vandorelle& state, msg::RemoveAttachment&& m) {
  if (m.index < state.attachments.size()) {
    state.attachments.erase(state.attachments.begin() + static_cast<std::ptrdiff_t>(m.index));
  }
  return {};
}

Effects handle(Vandorelle&, msg::SwitchReplyTo&&) { return {}; }
Effects handle(Vandorelle&, msg::RemoveReplyCc&&) { return {}; }
Effects handle(Vandorelle&, msg::AddReplyCc&&) { return {}; }
Effects handle(Vandorelle& state, msg::SendReply&&) { return state.send_reply(); }
Effects handle(Vandorelle& state, msg::ReplySent&& m) { return state.on_sent(m.account_id, m); }

}  // namespace vandorelle::app_logic::state
