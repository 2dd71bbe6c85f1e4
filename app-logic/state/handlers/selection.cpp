// The open conversation's bodies, back-fill and pruning, and the selection
// mode with its batch actions.

#include <fmt/format.h>

#include "app-logic/state/handlers/handlers.hpp"

namespace vandorelle::app_logic::state {

// Not built yet: the queries answer empty and the operations change nothing.
std::optional<Conversation> Vandorelle::selected_conv() const { return std::nullopt; }
IdSet Vandorelle::selected_conversation_ids() const { return {}; }
Effects Vandorelle::ensure_open_bodies() { return {}; }
Effects Vandorelle::load_older_bodies() { return {}; }
void Vandorelle::apply_fetched_bodies(const Uuid&, const std::vector<MailMessage>&) {}
Effects Vandorelle::start_backfill(const Uuid&) { return {}; }
Effects Vandorelle::prune_all() { return {}; }
Effects Vandorelle::trash_checked() { return {}; }
Effects Vandorelle::delete_checked() { return {}; }
Effects Vandorelle::move_checked_to(const std::string&) { return {}; }

Effects handle(Vandorelle& state, msg::LoadOlderMessages&&) { return state.load_older_bodies(); }

Effects handle(Vandorelle& state, msg::BodiesFetched&& m) {
  if (!m.result) {
    state.status = fmt::format("Failed to load message body: {}", m.result.error());
    return {};
  }
  state.apply_fetched_bodies(m.account_id, *m.result);
  if (state.pending_shown_count) state.shown_count = *std::exchange(state.pending_shown_count, std::nullopt);
  return {};
}

Effects handle(Vandorelle& state, msg::BackfillFetched&& m) {
  if (!m.result) return {};
  state.apply_fetched_bodies(m.account_id, m.result->first);
  return m.result->second ? state.start_backfill(m.account_id) : Effects{};
}

Effects handle(Vandorelle& state, msg::MoveCheckedTo&& m) { return state.move_checked_to(m.folder); }

Effects handle(Vandorelle& state, msg::ToggleBatchMode&&) {
  if (state.batch_mode) {
    state.checked.clear();
    state.confirm_delete = false;
  }
  state.batch_mode = !state.batch_mode;
  return {};
}

Effects handle(Vandorelle& state, msg::ToggleChecked&& m) {
  if (!state.checked.erase(m.message_id)) state.checked.insert(std::move(m.message_id));
  return {};
}

Effects handle(Vandorelle& state, msg::SetAllChecked&& m) {
  state.checked = m.checked ? state.selected_conversation_ids() : IdSet{};
  return {};
}

Effects handle(Vandorelle& state, msg::TrashChecked&&) { return state.trash_checked(); }
Effects handle(Vandorelle& state, msg::RestoreChecked&&) { return state.move_checked_to("INBOX"); }

Effects handle(Vandorelle& state, msg::RequestDeleteChecked&&) {
  if (!state.checked.empty()) state.confirm_delete = true;
  return {};
}

Effects handle(Vandorelle& state, msg::CancelDeleteChecked&&) {
  state.confirm_delete = false;
  return {};
}

Effects handle(Vandorelle& state, msg::ConfirmDeleteChecked&&) { return state.delete_checked(); }

Effects handle(Vandorelle& state, msg::BatchFinished&& m) {
  state.status = std::move(m.status);
  const auto* account = state.account_by_id(m.account_id);
  if (account == nullptr) return {};
  Effects effects;
  effects.emplace_back(Effect::LoadAccount{*account, core::sync_progress::make()});
  return effects;
}

}  // namespace vandorelle::app_logic::state
