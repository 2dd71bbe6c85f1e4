// Folder names, what the folder selector, "Move to…" and the account
// settings list, and folder create, rename and delete.

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "app-logic/state/handlers/handlers.hpp"
#include "app-logic/state/unified_copies.hpp"
#include "core/grouping.hpp"
#include "core/text.hpp"

namespace vandorelle::app_logic::state {
namespace {

using core::grouping::kUnifiedScope;

constexpr std::string_view kEmptyName = "Folder name cannot be empty.";

// The length test spares lowercasing names that cannot match. Only the whole name counts: "Inbox"
// matches, "INBOX/Work" does not.
bool is_inbox(std::string_view name) { return name.size() == 5 && core::text::ascii_lower(name) == "inbox"; }

// Nothing when the name may be created, renamed or deleted; else why not.
std::optional<std::string> guard_reserved_folder(std::string_view name) {
  if (is_inbox(name)) return "INBOX is protected and cannot be changed.";
  if (core::text::ascii_lower(name) == "chats") return "\"Chats\" is not a real folder.";
  return std::nullopt;
}

// Why a new folder name is refused, if it is.
std::optional<std::string> refuse_new_name(std::string_view trimmed) {
  // Callers trim first, so a name of nothing but spaces ends here.
  if (trimmed.empty()) return std::string(kEmptyName);
  return guard_reserved_folder(trimmed);
}

// The folder lists in the state stay as they are here; they change once folder_op_done has asked
// for a reload and FoldersLoaded arrives.
Effects folder_effect(const core::model::Account& account, effect::FolderOp op) {
  Effects effects;
  effects.emplace_back(Effect::Folder{account, std::move(op)});
  return effects;
}

// Visits once per conversation, so a scope comes up as often as it has conversations: folder_names
// drops the repeats, folder_summary counts them. An account without loaded conversations gets no
// visits.
template <typename Visit>
void for_each_scope(const Vandorelle& state, const Uuid& id, Visit visit) {
  if (auto it = state.conversations.find(id); it != state.conversations.end()) {
    for (const auto& conversation : it->second) visit(conversation.scope);
  }
}

// Null means no list has been loaded, which differs from a loaded but empty one. The pointer leads
// into state.folders, so use it before that entry changes.
const std::vector<std::string>* server_folders(const Vandorelle& state, const Uuid& id) {
  auto it = state.folders.find(id);
  return it == state.folders.end() ? nullptr : &it->second;
}

}  // namespace

// ---------------------------------------------------------------- queries

std::vector<std::string> Vandorelle::folder_names() const {
  const auto* account = selected_account_ref();
  if (account == nullptr) return {};
  // The views point into the state's own strings; names takes copies before returning.
  std::set<std::string_view> distinct;  // byte order, no repeats
  for_each_scope(*this, account->id, [&](const std::string& scope) { distinct.insert(scope); });
  if (const auto* server = server_folders(*this, account->id)) distinct.insert(server->begin(), server->end());
  // The unified entry takes index 0 and the partition below starts after it, so it stays first.
  // From Archive, INBOX, Work, inbox the result is the unified entry, INBOX, inbox, Archive, Work.
  std::vector<std::string> names{std::string(kUnifiedScope)};
  names.insert(names.end(), distinct.begin(), distinct.end());
  // Every spelling of INBOX first, the rest keeping byte order.
  std::stable_partition(names.begin() + 1, names.end(), [](const std::string& name) { return is_inbox(name); });
  return names;
}

std::optional<std::string> Vandorelle::active_folder() const {
  const auto* account = selected_account_ref();
  if (account == nullptr) return std::nullopt;
  // An unknown choice falls back to the unified list further down, but chosen_folder is not
  // cleared: if the name turns up again, it is active again.
  if (!chosen_folder || *chosen_folder == kUnifiedScope) return std::string(kUnifiedScope);
  // The same answer as looking the name up in `folder_names`, without
  // sorting all of them on every render.
  bool known = false;
  if (const auto* server = server_folders(*this, account->id)) {
    known = std::find(server->begin(), server->end(), *chosen_folder) != server->end();
  }
  // A folder may be known only from loaded conversations, so they are searched when the server
  // list lacks the name. The walk cannot stop early, hence |= to keep a match found before the
  // last one.
  if (!known) for_each_scope(*this, account->id, [&](const std::string& scope) { known |= scope == *chosen_folder; });
  return known ? *chosen_folder : std::string(kUnifiedScope);
}

// An all-mail folder holds every message already: a move there changes nothing.
std::vector<std::string> Vandorelle::move_destinations() const {
  auto names = folder_names();
  // folder_names puts this entry in itself; it is not a folder that mail can be moved to.
  std::erase(names, kUnifiedScope);
  if (const auto* account = selected_account_ref()) {
    const auto all_mail = all_mail_of(all_mail_folders, account->id);
    std::erase_if(names, [&](const std::string& name) { return std::ranges::find(all_mail, name) != all_mail.end(); });
  }
  return names;
}

std::vector<std::pair<std::string, std::size_t>> Vandorelle::folder_summary() const {
  const auto* account = selected_account_ref();
  if (account == nullptr) return {};
  std::map<std::string_view, std::size_t> per_scope;
  for_each_scope(*this, account->id, [&](const std::string& scope) { ++per_scope[scope]; });
  std::vector<std::pair<std::string, std::size_t>> summary;
  for (auto& name : folder_names()) {
    // A folder that only the server list names has no loaded conversations and is listed with 0.
    std::size_t count = 0;
    if (name == kUnifiedScope) {
      // Counted from the unified list itself, which need not equal the sum of the folders' counts.
      count = unified_conversations_cached(account->id)->size();
    } else if (auto it = per_scope.find(name); it != per_scope.end()) {
      count = it->second;
    }
    summary.emplace_back(std::move(name), count);
  }
  return summary;
}

// ---------------------------------------------------------------- operations

Effects Vandorelle::create_folder() {
  const auto* account = selected_account_ref();
  if (account == nullptr) return {};
  // A view into new_folder_name, which keeps the typed text until folder_op_done reports success,
  // so a refused or failed name can be corrected.
  const std::string_view name = core::text::trim(new_folder_name);
  if (auto refusal = refuse_new_name(name)) {
    status = std::move(*refusal);
    return {};
  }
  return folder_effect(*account, {effect::FolderOp::Create{std::string(name)}});
}

// A pending rename or delete acts only on the account it was asked for; one
// left over from another account is dropped instead.
const core::model::Account* Vandorelle::folder_op_target() {
  const auto* account = selected_account_ref();
  // An empty folder_op_account equals no id, so a pending operation without a recorded account is
  // dropped as well.
  if (account != nullptr && folder_op_account == account->id) return account;
  folder_rename.reset();
  pending_folder_delete.reset();
  folder_op_account.reset();
  return nullptr;
}

Effects Vandorelle::confirm_rename_folder() {
  if (!folder_rename) return {};
  const auto* account = folder_op_target();
  if (account == nullptr) return {};
  // These are references into folder_rename, which folder_op_target may reset, so they are bound
  // only after it has returned an account.
  const auto& [from, to] = *folder_rename;
  const std::string_view trimmed = core::text::trim(to);
  // Both ends are checked: INBOX may not be renamed, and no other folder may take a reserved name.
  auto refusal = guard_reserved_folder(from);
  if (!refusal) refusal = refuse_new_name(trimmed);
  if (refusal) {
    status = std::move(*refusal);
    return {};
  }
  // folder_rename stays set while the rename runs and is cleared on success, so after a failure
  // the same edit can be confirmed again.
  return folder_effect(*account, {effect::FolderOp::Rename{from, std::string(trimmed)}});
}

Effects Vandorelle::request_delete_folder(const std::string& name) {
  // Checked before anything is recorded; confirm_delete_folder relies on this and does not check
  // again.
  if (auto refusal = guard_reserved_folder(name)) {
    status = std::move(*refusal);
    return {};
  }
  pending_folder_delete = name;
  // Remembers which account was meant, so that confirming after a switch to another account
  // deletes nothing there.
  folder_op_account = selected_account_id();
  status = "Click Confirm to delete this folder.";
  return {};
}

Effects Vandorelle::confirm_delete_folder() {
  if (!pending_folder_delete) return {};
  const auto* account = folder_op_target();
  if (account == nullptr) return {};
  // Taken out of the state, so a second confirm sends nothing. Unlike a rename, a failed delete
  // has to be requested anew.
  auto name = *std::exchange(pending_folder_delete, std::nullopt);
  return folder_effect(*account, {effect::FolderOp::Delete{std::move(name)}});
}

Effects Vandorelle::folder_op_done(const Uuid& account_id, const Outcome& result) {
  if (!result) {
    status = fmt::format("Folder operation failed: {}", result.error());
    return {};
  }
  new_folder_name.clear();
  // A create records no account, so one finishing for account A must not discard a rename begun on
  // account B.
  if (!folder_op_account || folder_op_account == account_id) {
    folder_rename.reset();
    pending_folder_delete.reset();
    folder_op_account.reset();
  }
  status = "Folder updated.";
  // The account may have been removed while the operation ran; then there is nothing to reload.
  const auto* account = account_by_id(account_id);
  if (account == nullptr) return {};
  Effects effects;
  // The folder list alone would not do: folder_names also draws on conversation scopes, which can
  // still carry the old name.
  effects.push_back(load_account_effect(*account, core::sync_progress::make()));
  effects.emplace_back(Effect::LoadFolders{*account});
  return effects;
}

std::optional<Uuid> Vandorelle::selected_account_id() const {
  const auto* account = selected_account_ref();
  return account == nullptr ? std::nullopt : std::optional<Uuid>(account->id);
}

// ---------------------------------------------------------------- arms

Effects handle(Vandorelle& state, msg::NewFolderNameInput&& m) {
  state.new_folder_name = std::move(m.text);
  return {};
}

Effects handle(Vandorelle& state, msg::CreateFolder&&) { return state.create_folder(); }

Effects handle(Vandorelle& state, msg::BeginRenameFolder&& m) {
  // The first half keeps the folder's present name; RenameFolderInput edits only the second, which
  // starts out the same.
  state.folder_rename.emplace(m.name, m.name);
  state.folder_op_account = state.selected_account_id();
  return {};
}

Effects handle(Vandorelle& state, msg::RenameFolderInput&& m) {
  // Text arriving after the rename was cancelled or finished is ignored.
  if (state.folder_rename) state.folder_rename->second = std::move(m.text);
  return {};
}

Effects handle(Vandorelle& state, msg::ConfirmRenameFolder&&) { return state.confirm_rename_folder(); }

Effects handle(Vandorelle& state, msg::CancelRenameFolder&&) {
  // folder_op_account stays, since a delete still pending needs it to get past folder_op_target.
  state.folder_rename.reset();
  return {};
}

Effects handle(Vandorelle& state, msg::RequestDeleteFolder&& m) { return state.request_delete_folder(m.name); }
Effects handle(Vandorelle& state, msg::ConfirmDeleteFolder&&) { return state.confirm_delete_folder(); }

Effects handle(Vandorelle& state, msg::CancelDeleteFolder&&) {
  state.pending_folder_delete.reset();
  // Takes away the prompt to click Confirm.
  state.status.clear();
  return {};
}

Effects handle(Vandorelle& state, msg::FolderOpFinished&& m) { return state.folder_op_done(m.account_id, m.result); }

namespace {

// Keeps the account's all-mail folders for the next start. Only a cache: a
// failed write costs that start one more grouping, so it is not reported.
void remember_all_mail(Vandorelle& state, const Uuid& account_id, const std::vector<std::string>& names) {
  auto& kept = state.config.all_mail_folders;
  const auto key = account_id.to_string();
  if (names.empty()) {
    // With no entry to remove the config is unchanged, and the write is spared.
    if (kept.erase(key) == 0) return;
  } else {
    // Adds the names only if the key is new; an existing entry with equal names returns without a
    // write.
    auto [it, fresh] = kept.try_emplace(key, names);
    if (!fresh && it->second == names) return;
    it->second = names;
  }
  (void)state.config_store.save(state.config);
}

}  // namespace

Effects handle(Vandorelle& state, msg::FoldersLoaded&& m) {
  state.folders[m.account_id] = std::move(m.names);
  state.folders_changed();
  // No all-mail answer keeps what is known, while an empty list is an answer and clears it. For an
  // account since removed, nothing may be written back to the config.
  if (!m.all_mail || state.account_by_id(m.account_id) == nullptr) return {};
  // Must come before the move below, which empties the names.
  remember_all_mail(state, m.account_id, *m.all_mail);
  // A first answer creates an empty entry here, so an empty list compares equal and causes no
  // regrouping.
  auto& all_mail = state.all_mail_folders[m.account_id];
  if (all_mail == *m.all_mail) return {};
  // Which copies the unified list shows depends on the all-mail folders.
  all_mail = std::move(*m.all_mail);
  return state.regroup_unified(m.account_id);
}

Effects handle(Vandorelle& state, msg::UnifiedGrouped&& m) {
  return state.take_regrouped(m.account_id, m.number, std::move(m.unified));
}

}  // namespace vandorelle::app_logic::state
