// The selected account's own settings (icon, retention, bubble width) and
// removing an account with everything kept for it on this computer.

#include <fmt/format.h>

#include <algorithm>

#include "app-logic/state/handlers/handlers.hpp"
#include "app-logic/state/mail_cache.hpp"
#include "app-logic/state/release.hpp"

namespace vandorelle::app_logic::state {
namespace {

using config::secret_store::SecretKind;
using core::model::Account;

// Applies `change` to a copy of the selected account, puts the copy in its
// place and saves; the changed account, or none without a selection.
template <typename Change>
std::optional<Account> change_selected(Vandorelle& state, std::string_view failure_prefix, Change&& change) {
  const auto* selected = state.selected_account_ref();
  if (selected == nullptr) return std::nullopt;
  Account changed = *selected;
  change(changed);
  state.config.accounts[*state.selected_account] = changed;
  state.save_config(failure_prefix);
  return changed;
}

// Deletes the account's password or refresh token (the IMAP item), its SMTP
// password and its cached access token; what could not be deleted.
std::optional<std::string> forget_secrets(Vandorelle& state, const Uuid& id) {
  std::optional<std::string> problem;
  for (auto kind : {SecretKind::Imap, SecretKind::Smtp}) {
    if (auto deleted = state.secrets->delete_secret(id, kind); !deleted && !problem) {
      problem = "its stored password could not be deleted: " + deleted.error().to_string();
    }
  }
  state.outside->forget_token(id);
  return problem;
}

// Removes the pending account: configuration, secrets, cached token and
// local mail, all on this computer; nothing is asked of the servers.
void delete_pending_account(Vandorelle& state) {
  auto index = std::exchange(state.pending_removal, std::nullopt);
  if (!index || *index >= state.config.accounts.size()) return;
  const Account removed = state.config.accounts[*index];

  std::vector<std::string> problems;
  if (auto problem = forget_secrets(state, removed.id)) problems.push_back(std::move(*problem));
  if (auto problem = accounts::remove_mail_cache(removed.id)) problems.push_back(std::move(*problem));
  std::vector<Conversation> dropped;
  if (auto it = state.conversations.find(removed.id); it != state.conversations.end()) {
    dropped = std::move(it->second);
    state.conversations.erase(it);
  }
  state.list_versions.erase(removed.id);
  if (state.reauth_prompt == removed.id) state.reauth_prompt.reset();
  std::erase_if(state.config.accounts, [&](const Account& a) { return a.id == removed.id; });
  state.config.all_mail_folders.erase(removed.id.to_string());
  state.all_mail_folders.erase(removed.id);
  state.unified_regroups.erase(removed.id);

  if (state.save_config("Account removed, but writing config failed")) {
    state.status = fmt::format("Removed account “{}”.", removed.display_name);
  }
  for (const auto& problem : problems) state.status += fmt::format(" Note: {}.", problem);

  state.selected_account = state.config.accounts.empty() ? std::nullopt : std::optional<std::size_t>(0);
  state.stash_composer();
  state.drop_drafts(removed.id);
  state.selected_conversation.reset();
  state.open_conversation_key.reset();
  state.clear_search();
  state.form_visible = false;
  state.clear_form();
  // The cached lists first: the release thread gives the memory back after
  // the last list that asks. Those of the other accounts stay.
  state.drop_account_views(removed.id);
  const std::size_t messages = message_count(dropped);
  release(std::move(dropped), messages, true);
}

}  // namespace

Effects handle(Vandorelle& state, msg::SetRetention&& m) {
  auto changed = change_selected(state, "Retention changed, but writing config failed",
                                 [&](Account& a) { a.retention = m.retention; });
  if (!changed) return {};
  Effects effects;
  if (m.retention != core::model::RetentionWindow::AllTime) effects.emplace_back(Effect::Prune{*changed});
  effects.emplace_back(Effect::Backfill{std::move(*changed)});
  return effects;
}

Effects handle(Vandorelle& state, msg::SetAccountIcon&& m) {
  change_selected(state, "Icon changed, but writing config failed", [&](Account& a) { a.icon = m.icon; });
  return {};
}

Effects handle(Vandorelle& state, msg::SetBubbleWidth&& m) {
  change_selected(state, "Bubble width changed, but writing config failed",
                  [&](Account& a) { a.bubble_width_pct = std::clamp<std::uint8_t>(m.percent, 20, 100); });
  return {};
}

Effects handle(Vandorelle& state, msg::ConfirmRemoveAccount&&) {
  delete_pending_account(state);
  return {};
}

}  // namespace vandorelle::app_logic::state
