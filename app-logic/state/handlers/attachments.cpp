// Attachments, the HTML view of a message, remote content and the log export.

#include "app-logic/attachments/resolve.hpp"
#include "app-logic/state/handlers/handlers.hpp"

namespace vandorelle::app_logic::state {

namespace {
// Turns clicks on attachments, HTML views and the log export into effects, and turns the answers
// into status texts. Opening and saving an attachment share one template that looks the click up
// in the conversations visible now. HTML with remote content takes two steps: the request only
// records the message id, and the confirmation clears it and builds the view's effect from the
// selected conversation.
void show_if_present(Vandorelle& state, const std::optional<std::string>& text) {
  if (text) state.status = *text;
}
void show_saved(Vandorelle& state, const msg::SavedOutcome& result) {
  // A success may carry no text, which leaves the status as it was; an error always replaces it.
  show_if_present(state, result ? *result : std::optional<std::string>(result.error()));
}

constexpr std::string_view kNoHtml = "This message has no HTML version.";

// The attachment as the account view lists it now; a failure becomes the status.
template <typename Target, typename Clicked>
Effects attachment_effect(Vandorelle& state, const Clicked& clicked) {
  // `listed` is only a span into what `visible` refers to, so `visible` must stay alive through
  // the lookup. Without a list the span stays empty.
  const ConversationList visible = state.visible_conversations();
  std::span<const Conversation> listed;
  if (visible) listed = *visible;
  auto found =
      attachments::resolve_attachment(listed, state.config.accounts, {clicked.message_id, clicked.row}, clicked.index);
  if (!found) {
    state.status = std::move(found.error());
    return {};
  }
  // Both effect types used here have these four fields, which is what lets one template serve
  // opening and saving.
  Target target;
  target.account = std::move(found->account);
  target.message = std::move(found->message);
  target.filename = std::move(found->file_name);
  target.index = clicked.index;
  Effects effects;
  effects.emplace_back(std::move(target));
  return effects;
}
}  // namespace

std::optional<Effect> Vandorelle::open_html_effect(const std::string& message_id) const {
  const auto conversation = selected_conv();
  if (!conversation) return std::nullopt;
  for (const auto& message : conversation->messages) {
    if (message.id != message_id) continue;
    // A message found without HTML gives no effect, just like an id that is not in the
    // conversation; the confirming handler then shows kNoHtml.
    if (!message.body_html) return std::nullopt;
    return Effect::OpenHtmlView{message.account_id, message_id, *message.body_html};
  }
  return std::nullopt;
}

Effects handle(Vandorelle& state, msg::OpenAttachment&& m) {
  return attachment_effect<Effect::OpenAttachment>(state, m);
}

Effects handle(Vandorelle& state, msg::SaveAttachment&& m) {
  return attachment_effect<Effect::SaveAttachment>(state, m);
}

Effects handle(Vandorelle& state, msg::AttachmentOpened&& m) {
  show_if_present(state, m.error);
  return {};
}

Effects handle(Vandorelle& state, msg::AttachmentSaved&& m) {
  show_saved(state, m.result);
  return {};
}

Effects handle(Vandorelle&, msg::ExportLogs&&) {
  Effects effects;
  effects.emplace_back(Effect::ExportLogs{});
  return effects;
}

Effects handle(Vandorelle& state, msg::LogsExported&& m) {
  show_saved(state, m.result);
  return {};
}

Effects handle(Vandorelle& state, msg::RequestRemoteContent&& m) {
  state.remote_content_request = std::move(m.message_id);
  return {};
}

Effects handle(Vandorelle& state, msg::ConfirmRemoteContent&& m) {
  // The request ends with either answer, so a refusal leaves no question open.
  state.remote_content_request.reset();
  Effects effects;
  if (!m.display) return effects;
  // The view opens only here, after the user said yes: before that no
  // remote content of the message can load.
  if (auto effect = state.open_html_effect(m.message_id)) effects.push_back(std::move(*effect));
  else state.status = kNoHtml;
  return effects;
}

Effects handle(Vandorelle& state, msg::HtmlViewOpened&& m) {
  show_if_present(state, m.error);
  return {};
}

}  // namespace vandorelle::app_logic::state
