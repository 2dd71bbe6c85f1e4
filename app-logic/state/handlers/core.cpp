// Refreshes and account loads, read state, the theme, conversation titles,
// links, and the bookkeeping every other arm relies on.

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "app-logic/state/handlers/handlers.hpp"
#include "app-logic/urls/urls.hpp"
#include "app-logic/state/release.hpp"
#include "app-logic/state/unified_copies.hpp"
#include "app-logic/state/visible.hpp"

namespace vandorelle::app_logic::state {

// ---------------------------------------------------------------- accounts

const core::model::Account* Vandorelle::selected_account_ref() const {
  // The selection is an index into config.accounts, not an id, so it may point past a list that
  // has shrunk. With two accounts, index 1 gives the second and index 2 gives nullptr.
  if (!selected_account || *selected_account >= config.accounts.size()) return nullptr;
  return &config.accounts[*selected_account];
}

// The pointer leads into config.accounts and holds only until that vector changes. Arms use
// nullptr to recognise answers for an account that has since been removed.
const core::model::Account* Vandorelle::account_by_id(const Uuid& id) const {
  auto it = std::find_if(config.accounts.begin(), config.accounts.end(), [&](const auto& a) { return a.id == id; });
  return it == config.accounts.end() ? nullptr : &*it;
}

std::optional<std::string> Vandorelle::account_email(const std::vector<core::model::Account>& accounts,
                                                     const Uuid& id) {
  auto it = std::find_if(accounts.begin(), accounts.end(), [&](const auto& a) { return a.id == id; });
  if (it == accounts.end()) return std::nullopt;
  // An account without own addresses goes by its IMAP login name, which need not look like an
  // address.
  return it->own_addresses.empty() ? it->imap.username : it->own_addresses.front().address;
}

bool Vandorelle::save_config(std::string_view failure_prefix) {
  auto saved = config_store.save(config);
  // A failed save only sets the status: the change stays in the config in memory, and the caller
  // learns of the failure from the returned false.
  if (!saved) status = fmt::format("{}: {}", failure_prefix, saved.error().to_string());
  return saved.has_value();
}

// ---------------------------------------------------------------- refresh

Effects Vandorelle::load_all() {
  auto accounts = config.accounts;
  begin_refresh(accounts.size());
  Effects effects;
  for (auto& account : accounts) {
    // This has to come before the next line, which moves the account out of the local copy.
    effects.push_back(load_account_effect(account, progress));
    effects.emplace_back(Effect::LoadFolders{std::move(account)});
  }
  return effects;
}

void Vandorelle::begin_refresh(std::size_t accounts) {
  refresh_total = accounts;
  refresh_pending = accounts;
  progress = core::sync_progress::make();
  // With no accounts no load would answer, and nothing would clear the text again.
  if (accounts > 0) status = kRefreshing;
}

void Vandorelle::note_account_loaded() {
  // An answer can arrive with no round running, such as the reload after a batch. Without this
  // check the counter would be taken below zero.
  if (refresh_pending == 0) return;
  if (--refresh_pending > 0) return;
  refresh_total = 0;
  // Only the round's own text is cleared, so an error reported by an earlier account stays
  // readable after the last one has answered.
  if (status == kRefreshing) status.clear();
}

Effects Vandorelle::start_account_load(const core::model::Account& account) {
  // A load started during a round joins it and shares its progress: with 1 of 3 still pending, the
  // counters become 2 of 4. Otherwise it is a round of one.
  if (refresh_pending > 0) {
    ++refresh_total;
    ++refresh_pending;
  } else {
    begin_refresh(1);
  }
  Effects effects;
  effects.push_back(load_account_effect(account, progress));
  return effects;
}

Effect Vandorelle::load_account_effect(const core::model::Account& account,
                                       core::sync_progress::SyncProgress load_progress) const {
  // Stays empty when no version was noted or it was erased, as set_seen_state does, so the load is
  // not told that the lists here match the cache.
  std::optional<std::uint64_t> known;
  if (auto it = list_versions.find(account.id); it != list_versions.end()) known = it->second;
  return Effect::LoadAccount{account, std::move(load_progress), all_mail_list(account.id), known};
}

void Vandorelle::invalidate_visible_data() {
  // The caches go first, because finding the open conversation again asks for the visible list,
  // which must not come from the old entries.
  drop_visible_data();
  reselect_open_conversation();
}

void Vandorelle::drop_visible_data() {
  for (auto& entry : visible_cache) release_list(entry.second);
  visible_cache.clear();
  for (auto& entry : unified_cache) release_list(entry.second);
  unified_cache.clear();
  if (search_view_cache) release_list(*search_view_cache);
  search_view_cache.reset();
  // The index was made for a unified list that has just been let go.
  unified_ids.reset();
}

Effects Vandorelle::replace_account_lists(const Uuid& account_id, std::vector<Conversation> per_folder,
                                          std::optional<std::vector<Conversation>> unified, bool regroup) {
  // Creates the entry on a first load. Its presence, even with no conversations in it, is what
  // marks the account as loaded for lists_read_at and the cached load.
  auto& list = conversations[account_id];
  const std::size_t dropped = message_count(list);
  auto old = std::exchange(list, std::move(per_folder));
  // The caches held lists of the old messages too. Let go of them first: the
  // release thread gives the memory back after the last list that asks. A
  // unified list to be grouped again stays shown until then.
  drop_account_views(account_id, regroup);
  release(std::move(old), dropped, true);
  unified_regroups.erase(account_id);
  if (unified) {
    // Titles are written while the list still belongs to this function alone; from the next line
    // on it is shared.
    apply_titles(*unified, config.custom_titles);
    install_unified(account_id, share_conversations(std::move(*unified)));
  }
  // Comes after the new lists are in place, so the open conversation is looked up in what will be
  // shown, not in what was just dropped.
  reselect_open_conversation();
  auto effects = reattach_open_bodies();
  if (regroup) {
    for (auto& e : regroup_unified(account_id)) effects.push_back(std::move(e));
  }
  return effects;
}

void Vandorelle::note_list_version(const Uuid& account_id, std::optional<std::uint64_t> version) {
  // An unknown version removes the noted one rather than keeping it, so that lists from an
  // unversioned read are never taken for current.
  if (version) {
    list_versions[account_id] = *version;
  } else {
    list_versions.erase(account_id);
  }
}

bool Vandorelle::lists_read_at(const Uuid& account_id, std::optional<std::uint64_t> version) const {
  auto it = list_versions.find(account_id);
  // An answer without a version never matches. If 7 is noted, an answer at 7 counts only while the
  // account's lists are held; one at 8 means they must be replaced.
  return version && it != list_versions.end() && it->second == *version && conversations.contains(account_id);
}

bool Vandorelle::drop_unified_grouped_apart(const Uuid& account_id,
                                            std::optional<std::vector<Conversation>>& unified,
                                            std::span<const std::string> grouped_with) const {
  // Grouped before the folder listing changed: which copies it shows may be
  // stale, so it is grouped again. With no list shown yet it is shown until
  // then, rather than an empty one.
  const auto now = all_mail_of(all_mail_folders, account_id);
  // False means that no regrouping is needed: either the answer brought no unified list, or it was
  // grouped with the same all-mail folders in the same order.
  if (!unified || std::ranges::equal(now, grouped_with)) return false;
  if (!unified_cache.contains(account_id)) return true;
  const std::size_t messages = message_count(*unified);
  // Emptying the caller's optional makes replace_account_lists install nothing, so the list
  // already shown stays until the regrouped one arrives. The messages are counted first because
  // the list is moved away here.
  release(std::exchange(unified, std::nullopt), messages);
  return true;
}

void Vandorelle::folders_changed() {
  // The unified lists and their index are left alone here; only the views per folder and the
  // search view are dropped.
  for (auto& entry : visible_cache) release_list(entry.second);
  visible_cache.clear();
  search_view_cache.reset();
  reselect_open_conversation();
}

void Vandorelle::search_view_changed() {
  search_view_cache.reset();
  reselect_open_conversation();
}

void Vandorelle::reselect_open_conversation() {
  if (!open_conversation_key) return;
  auto visible = visible_conversations();
  auto it = std::find_if(visible->begin(), visible->end(),
                         [&](const Conversation& c) { return c.identity_key() == *open_conversation_key; });
  if (it != visible->end()) {
    // The key decides, not the old row: if a newer conversation enters above the one open at row
    // 3, the selection moves to row 4 and the same chat stays open.
    selected_conversation = static_cast<std::size_t>(it - visible->begin());
    return;
  }
  // The conversation left the list (moved, deleted, regrouped): close it
  // rather than show another conversation under the reply being written,
  // which is kept for it.
  stash_composer();
  // Row and key are reset together, since the key alone would make the next list change look for a
  // chat that is closed.
  selected_conversation.reset();
  open_conversation_key.reset();
  kept_unread.clear();
  checked.clear();
  batch_mode = false;
  confirm_delete = false;
}

Effects handle(Vandorelle& state, msg::RefreshAll&&) { return state.load_all(); }

Effects handle(Vandorelle& state, msg::AccountLoaded&& loaded) {
  // Counted before any return, so that a failed load or a removed account still ends the round. It
  // also precedes the error text below, which would otherwise not outlast the round's status
  // handling.
  state.note_account_loaded();
  const auto* account = state.account_by_id(loaded.account_id);
  // An account removed while it loaded stays removed.
  if (account == nullptr) return {};
  // The cache holds what the lists were read from: they stay as they are,
  // nothing grouped or drawn again. The first load after start is told no
  // version, so it reads the rows the cached load has read already.
  if (loaded.result && (loaded.unchanged || state.lists_read_at(loaded.account_id, loaded.cache_version))) {
    release(std::move(loaded), message_count(*loaded.result) + (loaded.unified ? message_count(*loaded.unified) : 0));
    // Unchanged lists say nothing about missing bodies, so the back-fill starts here as well.
    return state.start_backfill(loaded.account_id);
  }
  if (loaded.result) {
    // Must run before the lists are replaced: it may empty loaded.unified, and it looks at the
    // unified list still in the cache.
    const bool apart = state.drop_unified_grouped_apart(loaded.account_id, loaded.unified, loaded.unified_all_mail);
    auto effects =
        state.replace_account_lists(loaded.account_id, std::move(*loaded.result), std::move(loaded.unified), apart);
    state.note_list_version(loaded.account_id, loaded.cache_version);
    for (auto& e : state.start_backfill(loaded.account_id)) effects.push_back(std::move(e));
    return effects;
  }
  const auto& error = loaded.result.error();
  auto name = Vandorelle::account_email(state.config.accounts, loaded.account_id).value_or("this account");
  // Only an OAuth2 account is asked to sign in again; the same error on any other account takes
  // the plain failure text. In both cases the lists already shown stay.
  if (account->auth.is_oauth2() && error.auth_expired) {
    state.reauth_prompt = loaded.account_id;
    state.status = fmt::format("Authentication expired for {}.", name);
  } else {
    state.status = fmt::format("Failed to load account {}: {}", name, error.message);
  }
  return {};
}

Effects handle(Vandorelle& state, msg::CachedAccountLoaded&& loaded) {
  // A failed cached load is silent, and this arm never counts towards the refresh round, which
  // waits for live answers only.
  if (!loaded.result || state.account_by_id(loaded.account_id) == nullptr) return {};
  // A live list that arrived first is never replaced by the cached one.
  if (state.conversations.contains(loaded.account_id)) return {};
  const bool apart = state.drop_unified_grouped_apart(loaded.account_id, loaded.unified, loaded.unified_all_mail);
  auto effects =
      state.replace_account_lists(loaded.account_id, std::move(*loaded.result), std::move(loaded.unified), apart);
  // Lets the live load stop early: if the cached lists were read at version 12 and the live answer
  // also carries 12, lists_read_at holds and nothing is replaced.
  state.note_list_version(loaded.account_id, loaded.cache_version);
  return effects;
}

Effects handle(Vandorelle& state, msg::Pruned&& pruned) {
  // Neither a failed pruning nor one that removed nothing touches the status.
  if (pruned.result && *pruned.result > 0) {
    state.status = fmt::format("Freed {} older message(s) from local storage", *pruned.result);
  }
  return {};
}

Effects handle(Vandorelle&, msg::Tick&&) { return {}; }

// ---------------------------------------------------------------- theme, links

void Vandorelle::toggle_theme() {
  config.theme = config.theme == config::Theme::Dark ? config::Theme::Light : config::Theme::Dark;
  save_config("Theme changed, but writing config failed");
}

Effects handle(Vandorelle& state, msg::ToggleTheme&&) {
  state.toggle_theme();
  return {};
}

namespace {

void open_link(Vandorelle& state, std::string_view link) {
  auto url = urls::openable_link(link);
  // The opener runs only for a link that openable_link accepted; a refusal and a failed opening
  // end in the same status text.
  auto opened = url ? state.outside->open_uri(*url) : std::unexpected(url.error());
  if (!opened) state.status = fmt::format("Could not open link: {}", opened.error());
}

}  // namespace

Effects handle(Vandorelle& state, msg::OpenLink&& link) {
  open_link(state, link.url);
  return {};
}

Effects handle(Vandorelle& state, msg::RequestOpenLink&& link) {
  // Nothing is opened yet: the request waits for ConfirmOpenLink, and a newer request takes the
  // place of an unanswered one.
  state.link_request = LinkRequest{link.url, urls::link_host(link.url), urls::lookalike_host(link.url)};
  return {};
}

Effects handle(Vandorelle& state, msg::ConfirmOpenLink&& answer) {
  // Taken out whatever the answer is, so a second confirmation finds no request and opens nothing.
  auto request = std::exchange(state.link_request, std::nullopt);
  if (answer.open && request) open_link(state, request->url);
  return {};
}

// ---------------------------------------------------------------- read state

Effects Vandorelle::set_seen_state(const std::string& id, bool seen) {
  const auto* account = selected_account_ref();
  if (account == nullptr) return {};
  std::optional<MailMessage> changed;
  // The flag changes no conversation: the lists are patched, not regrouped.
  change_messages(account->id, [&](const MailMessage& message) -> std::optional<MailMessage> {
    // Returning nothing leaves a message alone. That covers a flag that already has the wanted
    // value, and own messages, which can be marked read but not unread.
    if (message.id != id || message.seen == seen || (!seen && message.from_me)) return std::nullopt;
    changed = message;
    changed->seen = seen;
    return changed;
  });
  // No message was altered, so there is nothing to save and the noted version stays valid.
  if (!changed) return {};
  // The lists now differ from the cache until the change is saved; should
  // saving fail, the next load must read the cache's flag back.
  list_versions.erase(account->id);
  Effects effects;
  effects.emplace_back(Effect::SetSeen{*account, *changed, seen});
  if (!seen) kept_unread.insert(id);
  return effects;
}

Effects Vandorelle::mark_viewed(const std::string& id) {
  // A message marked unread by hand stays so while its chat is open, even when the view reports it
  // as seen. Leaving the chat empties the set, and the next viewing marks it read.
  if (kept_unread.contains(id)) return {};
  return set_seen_state(id, true);
}

Effects Vandorelle::mark_conversation_unread(std::size_t row) {
  auto visible = visible_conversations();
  if (row >= visible->size()) return {};
  const auto& messages = (*visible)[row].messages;
  // Messages run from oldest to newest, so the search goes backwards. For other, other, own it
  // picks the second, as set_seen_state would refuse the own one.
  auto newest_not_own =
      std::find_if(messages.rbegin(), messages.rend(), [](const MailMessage& m) { return !m.from_me; });
  if (newest_not_own == messages.rend()) return {};
  // The id refers into the list behind `visible`, which therefore has to live until this call
  // returns.
  return set_seen_state(newest_not_own->id, false);
}

Effects handle(Vandorelle& state, msg::MarkViewed&& m) { return state.mark_viewed(m.message_id); }
Effects handle(Vandorelle& state, msg::MarkMessageUnread&& m) { return state.set_seen_state(m.message_id, false); }
Effects handle(Vandorelle& state, msg::MarkConversationUnread&& m) { return state.mark_conversation_unread(m.row); }

Effects handle(Vandorelle& state, msg::SeenStateSaved&& saved) {
  // The flag in the lists is not turned back here; the version erased by set_seen_state makes the
  // next load read the saved one.
  if (!saved.result) state.status = fmt::format("Could not update read state: {}", saved.result.error());
  return {};
}

// ---------------------------------------------------------------- conversation titles

void Vandorelle::begin_rename_conversation(std::size_t row) {
  auto visible = visible_conversations();
  if (row >= visible->size()) return;
  const auto& conversation = (*visible)[row];
  // Keeps the key rather than the row, so a list that changes during typing cannot redirect the
  // title. The current label is the text to start from.
  conversation_rename.emplace(conversation.identity_key(), conversation.label());
}

void Vandorelle::confirm_rename_conversation() {
  // Taken out first, so the rename ends even when saving fails; the title then still applies in
  // memory.
  auto rename = std::exchange(conversation_rename, std::nullopt);
  if (!rename) return;
  config.set_custom_title(rename->first, rename->second);
  save_config("Could not save the conversation title");
  // The title changes no conversation's members or place: the lists are
  // patched, and the open conversation keeps its row.
  retitle(rename->first);
}

Effects handle(Vandorelle& state, msg::BeginRenameConversation&& m) {
  state.begin_rename_conversation(m.row);
  return {};
}

Effects handle(Vandorelle& state, msg::RenameConversationInput&& m) {
  // Input that arrives after the rename was confirmed or cancelled is ignored.
  if (state.conversation_rename) state.conversation_rename->second = std::move(m.text);
  return {};
}

Effects handle(Vandorelle& state, msg::ConfirmRenameConversation&&) {
  state.confirm_rename_conversation();
  return {};
}

Effects handle(Vandorelle& state, msg::CancelRenameConversation&&) {
  state.conversation_rename.reset();
  return {};
}

}  // namespace vandorelle::app_logic::state
