// Attachments, the HTML view of a message, remote content and the log export.

#include "app-logic/state/handlers/handlers.hpp"

namespace vandorelle::app_logic::state {

namespace {
void show_if_present(Vandorelle& state, const std::optional<std::string>& text) {
  if (text) state.status = *text;
}
void show_saved(Vandorelle& state, const msg::SavedOutcome& result) {
  show_if_present(state, result ? *result : std::optional<std::string>(result.error()));
}
}  // namespace

// Not built yet: opening and saving attachments and the HTML view do nothing.
std::optional<Effect> Vandorelle::open_html_effect(const std::string&) const { return std::nullopt; }
Effects handle(Vandorelle&, msg::OpenAttachment&&) { return {}; }
Effects handle(Vandorelle&, msg::SaveAttachment&&) { return {}; }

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
  state.remote_content_request.reset();
  Effects effects;
  if (!m.display) return effects;
  if (auto effect = state.open_html_effect(m.message_id)) effects.push_back(std::move(*effect));
  return effects;
}

Effects handle(Vandorelle& state, msg::HtmlViewOpened&& m) {
  show_if_present(state, m.error);
  return {};
}

}  // namespace vandorelle::app_logic::state
