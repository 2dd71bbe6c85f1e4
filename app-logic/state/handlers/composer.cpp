// The reply composer: text, recipients, attachments and sending.

#include <fmt/format.h>

#include "app-logic/state/handlers/handlers.hpp"
#include "app-logic/state/reply.hpp"
#include "core/text.hpp"

namespace vandorelle::app_logic::state {
namespace {

// Changes the recipients of the open conversation; nothing without one.
template <typename Change>
Effects change_recipients(Vandorelle& state, Change&& change) {
  auto conversation = state.selected_conv();
  if (!conversation) return {};
  state.reply_recipients = change(state.current_recipients(*conversation));
  // Set before composer_changed runs: without the flag it would drop the new recipients while the
  // reply has no text or attachments.
  state.recipients_chosen = true;
  state.composer_changed();
  return {};
}

bool holds_reply(const Vandorelle& state) {
  // Recipients alone count as content, so a reply with only a changed Cc is still kept as a draft.
  return !state.composer_text.empty() || !state.attachments.empty() || state.reply_recipients;
}

std::string sent_status(const msg::Delivered& delivered) {
  // A failed Sent copy still counts as a sent reply: on_sent clears the draft, so the user is not
  // led to send it twice.
  if (!delivered.sent_copy_error) return "Reply sent.";
  return fmt::format("Reply sent, but saving a copy to the Sent folder failed: {}", *delivered.sent_copy_error);
}

}  // namespace

void Vandorelle::clear_composer() {
  composer_text.clear();
  attachments.clear();
  reply_recipients.reset();
  recipients_chosen = false;
}

void Vandorelle::stash_composer() {
  // The key names the chat being left, so callers must stash before they reset or change it.
  // Without an open chat the contents are simply cleared.
  if (open_conversation_key) {
    if (holds_reply(*this)) {
      drafts[*open_conversation_key] = {std::move(composer_text), std::move(attachments),
                                        std::move(reply_recipients), recipients_chosen};
    } else {
      drafts.erase(*open_conversation_key);
    }
  }
  // Needed after the moves too: a moved-from optional still holds a value, so reply_recipients
  // would otherwise count as set in the next conversation.
  clear_composer();
}

void Vandorelle::restore_composer() {
  // Cleared first, so that a conversation without a draft starts empty instead of showing the
  // previous one's text.
  clear_composer();
  if (!open_conversation_key) return;
  auto kept = drafts.find(*open_conversation_key);
  if (kept == drafts.end()) return;
  composer_text = std::move(kept->second.text);
  attachments = std::move(kept->second.attachments);
  reply_recipients = std::move(kept->second.recipients);
  recipients_chosen = kept->second.recipients_chosen;
  // The draft now lives in the composer alone; stash_composer writes it back when the chat is
  // left.
  drafts.erase(kept);
}

// The recipients are taken from the conversation once, when the reply gets
// its first content; comparing them with the conversation's again is only
// needed when the user empties a reply whose recipients they chose.
void Vandorelle::composer_changed() {
  const bool empty = composer_text.empty() && attachments.empty();
  // For example, removing a Cc from an empty reply leaves recipients that differ from the
  // conversation's, and they are kept. Adding the same address back can make the two equal again,
  // and the choice is then dropped below. With no conversation to compare with, the choice is
  // kept.
  if (empty && reply_recipients && recipients_chosen) {
    auto conversation = selected_conv();
    if (!conversation || *reply_recipients != reply::reply_recipients(conversation->participants,
                                                                      conversation->messages)) {
      return;
    }
  }
  if (empty) {
    reply_recipients.reset();
    recipients_chosen = false;
    return;
  }
  // Typing a second letter stops here, so recipients taken at the first letter, or chosen by the
  // user, are not worked out again.
  if (reply_recipients) return;
  if (auto conversation = selected_conv()) {
    reply_recipients = reply::reply_recipients(conversation->participants, conversation->messages);
  }
}

// Identity keys begin with the account's id and a colon.
void Vandorelle::drop_drafts(const Uuid& account_id) {
  const std::string prefix = account_id.to_string() + ':';
  std::erase_if(drafts, [&](const auto& kept) { return kept.first.starts_with(prefix); });
}

Recipients Vandorelle::current_recipients(const Conversation& conversation) const {
  // The fallback is worked out afresh on each call and not stored; change_recipients and
  // send_reply both start from this result.
  if (reply_recipients) return *reply_recipients;
  return reply::reply_recipients(conversation.participants, conversation.messages);
}

// The credential is not read here: the send effect builds the account's
// supplier on its worker, so no secret travels in the effect and no token
// refresh blocks the UI thread.
Effects Vandorelle::send_reply() {
  // One send at a time: a second click does nothing until on_sent clears the flag.
  if (sending) return {};
  // Text of spaces alone counts as nothing, but an attachment may go out without any text.
  if (!core::text::has_non_space(composer_text) && attachments.empty()) {
    status = "Nothing to send — type a message first.";
    return {};
  }
  const auto* account = selected_account_ref();
  if (account == nullptr) return {};
  if (!account->smtp) {
    status = "This account has no SMTP settings — re-add it with outgoing-mail details.";
    return {};
  }
  auto conversation = selected_conv();
  if (!conversation) return {};
  auto [to, cc] = current_recipients(*conversation);
  // Only To is checked, so a reply with Cc addresses but an empty To is held back.
  if (to.empty()) {
    status = "Add a recipient before sending.";
    return {};
  }
  auto message = reply::build_reply(account->smtp->from, std::move(to), std::move(cc), conversation->messages,
                                    composer_text, {attachments.begin(), attachments.end()});
  sending = true;
  // Remembered because the user may open another chat before the answer arrives; on_sent uses it
  // to find the reply that was sent. The composer is left as it is until then, so a failed send
  // loses no text.
  sending_conversation_key = conversation->identity_key();
  status = "Sending…";
  Effects effects;
  effects.emplace_back(Effect::SendReply{*account, *account->smtp, std::move(message), *sending_conversation_key});
  return effects;
}

Effects Vandorelle::on_sent(const Uuid& account_id, const msg::ReplySent& sent) {
  // Cleared on failure as well, or no further reply could be sent.
  sending = false;
  auto sent_from = std::exchange(sending_conversation_key, std::nullopt);
  if (!sent.result) {
    status = fmt::format("Failed to send: {}", sent.result.error());
    return {};
  }
  status = sent_status(*sent.result);
  // A draft begun in another conversation meanwhile is not the one sent.
  if (sent_from && sent_from == open_conversation_key) {
    clear_composer();
  } else if (sent_from) {
    // The user has left that chat, so stash_composer has put the sent reply among the drafts;
    // erasing it keeps it from coming back when the chat is reopened.
    drafts.erase(*sent_from);
  }
  const auto* account = account_by_id(account_id);
  // The account may have been removed while the reply was on its way; the status is shown, but
  // there is nothing to load.
  if (account == nullptr) return {};
  Effects effects;
  effects.push_back(load_account_effect(*account, core::sync_progress::make()));
  return effects;
}

Effects handle(Vandorelle& state, msg::ComposerInput&& m) {
  state.composer_text = std::move(m.text);
  state.composer_changed();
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
  state.composer_changed();
  return {};
}

Effects handle(Vandorelle& state, msg::RemoveAttachment&& m) {
  // An index past the end, such as one from a list that has since become shorter, is ignored.
  if (m.index < state.attachments.size()) {
    state.attachments.erase(state.attachments.begin() + static_cast<std::ptrdiff_t>(m.index));
    state.composer_changed();
  }
  return {};
}

Effects handle(Vandorelle& state, msg::SwitchReplyTo&& m) {
  return change_recipients(state, [&](Recipients r) { return reply::switch_reply_to(std::move(r), m.address); });
}

Effects handle(Vandorelle& state, msg::RemoveReplyCc&& m) {
  return change_recipients(state, [&](Recipients r) {
    // `second` is the Cc list. An index out of range leaves it unchanged, yet change_recipients
    // still marks the recipients as chosen.
    if (m.index < r.second.size()) r.second.erase(r.second.begin() + static_cast<std::ptrdiff_t>(m.index));
    return r;
  });
}

Effects handle(Vandorelle& state, msg::AddReplyCc&& m) {
  return change_recipients(state, [&](Recipients r) { return reply::add_reply_cc(std::move(r), m.address); });
}

Effects handle(Vandorelle& state, msg::SendReply&&) { return state.send_reply(); }
Effects handle(Vandorelle& state, msg::ReplySent&& m) { return state.on_sent(m.account_id, m); }

}  // namespace vandorelle::app_logic::state
