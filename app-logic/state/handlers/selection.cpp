// The open conversation's bodies, back-fill and pruning, and the selection
// mode with its batch actions.

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <unordered_map>

#include "app-logic/state/bodies.hpp"
#include "app-logic/state/handlers/handlers.hpp"

namespace vandorelle::app_logic::state {
namespace {

constexpr std::size_t kBodyPage = 10;

// One fetch for the messages [start, end) of `messages` that have no body yet.
Effects bodies_effect_for(const Vandorelle& state, const core::model::MessageList& messages, std::size_t start,
                          std::size_t end) {
  const auto* account = state.selected_account_ref();
  if (account == nullptr) return {};
  std::vector<MailMessage> wanted;
  const auto first = messages.begin() + static_cast<std::ptrdiff_t>(start);
  std::copy_if(first, first + static_cast<std::ptrdiff_t>(end - start), std::back_inserter(wanted), needs_body);
  if (wanted.empty()) return {};
  Effects effects;
  effects.emplace_back(Effect::FetchBodies{*account, std::move(wanted)});
  return effects;
}

struct BatchTarget {
  core::model::Account account;
  std::vector<MailMessage> messages;
};

// The checked messages of the open conversation, in its order; ids checked
// elsewhere do not count.
std::optional<BatchTarget> checked_target(const Vandorelle& state) {
  const auto* account = state.selected_account_ref();
  auto conversation = state.selected_conv();
  if (account == nullptr || !conversation) return std::nullopt;
  BatchTarget target{*account, {}};
  std::copy_if(conversation->messages.begin(), conversation->messages.end(), std::back_inserter(target.messages),
               [&](const MailMessage& m) { return state.checked.contains(m.id); });
  if (target.messages.empty()) return std::nullopt;
  return target;
}

// The chat is closed at once: its messages are about to move.
Effects begin_batch(Vandorelle& state, BatchTarget target, std::string success_text, effect::BatchAction action) {
  state.checked.clear();
  state.batch_mode = false;
  state.confirm_delete = false;
  state.stash_composer();
  state.selected_conversation.reset();
  state.open_conversation_key.reset();
  Effects effects;
  effects.emplace_back(
      Effect::Batch{std::move(target.account), std::move(target.messages), std::move(success_text), std::move(action)});
  return effects;
}

template <typename Text>
Effects batch_checked(Vandorelle& state, Text success_text, effect::BatchAction action) {
  auto target = checked_target(state);
  if (!target) return {};
  auto text = success_text(target->messages.size());
  return begin_batch(state, std::move(*target), std::move(text), std::move(action));
}

// Whether fetched bodies answer the chat that is open now: same account and
// one of its messages (an empty answer cannot tell, and counts).
bool answers_open_chat(const Vandorelle& state, const Uuid& account_id, const std::vector<MailMessage>& fetched) {
  if (state.selected_account_id() != account_id) return false;
  if (fetched.empty()) return true;
  const auto open = state.selected_conversation_ids();
  return std::any_of(fetched.begin(), fetched.end(), [&](const MailMessage& m) { return open.contains(m.id); });
}

}  // namespace

// ---------------------------------------------------------------- open conversation

std::optional<Conversation> Vandorelle::selected_conv() const {
  if (!selected_conversation) return std::nullopt;
  auto visible = visible_conversations();
  if (*selected_conversation >= visible->size()) return std::nullopt;
  return (*visible)[*selected_conversation];
}

IdSet Vandorelle::selected_conversation_ids() const {
  IdSet ids;
  if (auto conversation = selected_conv()) {
    for (const auto& message : conversation->messages) ids.insert(message.id);
  }
  return ids;
}

// ---------------------------------------------------------------- bodies

Effects Vandorelle::ensure_open_bodies() {
  auto conversation = selected_conv();
  if (!conversation) return {};
  // The page shown: ten at opening, more after older ones were asked for.
  const auto& messages = conversation->messages;
  const std::size_t shown = std::min(std::max(kBodyPage, shown_count), messages.size());
  return bodies_effect_for(*this, messages, messages.size() - shown, messages.size());
}

Effects Vandorelle::load_older_bodies() {
  if (pending_shown_count) return {};
  auto conversation = selected_conv();
  if (!conversation) return {};
  const std::size_t count = conversation->messages.size();
  if (count <= shown_count) return {};
  const std::size_t rest = count - shown_count;
  const std::size_t start = rest >= kBodyPage ? rest - kBodyPage : 0;
  auto effects = bodies_effect_for(*this, conversation->messages, start, rest);
  // The list grows when the bodies are there, or at once when none is missing.
  if (effects.empty()) {
    shown_count = count - start;
  } else {
    pending_shown_count = count - start;
  }
  return effects;
}

// ---------------------------------------------------------------- back-fill, pruning

Effects Vandorelle::start_backfill(const Uuid& account_id) {
  const auto* account = account_by_id(account_id);
  if (account == nullptr) return {};
  Effects effects;
  effects.emplace_back(Effect::Backfill{*account});
  return effects;
}

Effects Vandorelle::prune_all() {
  Effects effects;
  for (const auto& account : config.accounts) {
    if (account.retention != core::model::RetentionWindow::AllTime) effects.emplace_back(Effect::Prune{account});
  }
  return effects;
}

// ---------------------------------------------------------------- batch actions

Effects Vandorelle::trash_checked() {
  return batch_checked(
      *this, [](std::size_t n) { return fmt::format("Moved {} message(s) to Trash.", n); },
      {effect::BatchAction::Trash{}});
}

Effects Vandorelle::delete_checked() {
  confirm_delete = false;
  return batch_checked(
      *this, [](std::size_t n) { return fmt::format("Permanently deleted {} message(s).", n); },
      {effect::BatchAction::Delete{}});
}

Effects Vandorelle::move_checked_to(const std::string& folder) {
  return batch_checked(
      *this, [&](std::size_t n) { return fmt::format("Moved {} message(s) to {}.", n, folder); },
      {effect::BatchAction::Move{folder}});
}

// ---------------------------------------------------------------- arms

Effects handle(Vandorelle& state, msg::LoadOlderMessages&&) { return state.load_older_bodies(); }

// Every body the answer brings is shown at once, also when others could not
// be had; those still wait, marked as not fetched.
Effects handle(Vandorelle& state, msg::BodiesFetched&& m) {
  if (m.error) state.status = fmt::format("Failed to load message body: {}", *m.error);
  // Bodies are worth keeping whoever asked; only the open chat's own answer
  // may grow its list.
  const bool current = answers_open_chat(state, m.account_id, m.messages);
  std::vector<MailMessage> had;
  for (auto& message : m.messages) {
    if (message.body_deferred) {
      state.bodies_not_fetched.insert(body_key(message));
    } else {
      state.bodies_not_fetched.erase(body_key(message));
      had.push_back(std::move(message));
    }
  }
  state.apply_fetched_bodies(m.account_id, had);
  if (current && state.pending_shown_count) {
    state.shown_count = *std::exchange(state.pending_shown_count, std::nullopt);
  }
  return {};
}

Effects handle(Vandorelle& state, msg::BackfillFetched&& m) {
  if (!m.result) return {};
  auto& [fetched, more] = *m.result;
  state.apply_fetched_bodies(m.account_id, fetched, false);
  // A pass that brought no body would bring none the next time either: the
  // provider keeps reporting messages whose bodies it cannot deliver.
  const bool progressed = std::any_of(fetched.begin(), fetched.end(), [](const auto& f) { return !needs_body(f); });
  return more && progressed ? state.start_backfill(m.account_id) : Effects{};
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
  effects.push_back(state.load_account_effect(*account, core::sync_progress::make()));
  return effects;
}

}  // namespace vandorelle::app_logic::state
