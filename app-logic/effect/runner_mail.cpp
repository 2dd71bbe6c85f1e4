// Effects answered by the account's mail provider: loads, bodies, the
// back-fill, pruning, folders, the seen flag, batches and search.

#include <fmt/format.h>

#include <algorithm>
#include <expected>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

#include "app-logic/effect/batch.hpp"
#include "app-logic/effect/failure_log.hpp"
#include "app-logic/effect/retention.hpp"
#include "app-logic/effect/run_blocking.hpp"
#include "app-logic/effect/run_parts.hpp"
#include "app-logic/effect/search_answer.hpp"
#include "app-logic/effect/unified_answer.hpp"
#include "app-logic/state/bodies.hpp"
#include "app-logic/state/unified.hpp"
#include "core/grouping.hpp"
#include "providers/imap/store/imap_store.hpp"

namespace vandorelle::app_logic::effect {
namespace {

namespace msg = state::msg;
using core::provider::EmailProvider;
using core::provider::ProviderError;

constexpr std::size_t kBackfillBatch = 25;

// The search hits as ids straight from the account's cache: the state keeps
// them as a set, so neither ranking nor whole rows are read. The stored
// secret is checked first, as for every other mail effect.
std::expected<std::vector<std::string>, std::string> search_ids(const Effect::Search& e, const Services& s) {
  auto credentials = state::accounts::account_auth_supplier(e.account, s.secrets);
  if (!credentials) return std::unexpected(std::move(credentials.error()));
  auto store = providers::imap::store::ImapStore::for_account(e.account.id);
  if (!store) return std::unexpected(ProviderError::other("could not open the local IMAP store").to_string());
  auto ids = store->matching_ids(e.query);
  if (!ids) return std::unexpected(ids.error().to_string());
  return std::move(*ids);
}

// The account's lists per folder and unified, without bodies: the chat
// reads the ones it shows.
template <typename Loaded>
Loaded lists_of(const core::model::Account& account, std::vector<core::model::Message> messages,
               std::span<const std::string> all_mail_folders) {
  for (auto& m : messages) state::defer_body(m);
  auto per_folder = core::grouping::group_scoped(std::move(messages), account, false);
  auto unified = state::group_unified(per_folder, account, all_mail_folders);
  return Loaded{account.id, std::move(per_folder), std::move(unified), {all_mail_folders.begin(), all_mail_folders.end()}};
}

// Fills the bodies of the messages asked for from the account's cache.
// Those it holds no body for are marked deferred, for the provider to fetch
// from the server. A cache that cannot be opened or read is a failure; the
// bodies read before it stay filled.
std::expected<void, std::string> read_stored_bodies(const core::model::Account& account,
                                                    std::vector<core::model::Message>& messages) {
  for (auto& m : messages) m.body_deferred = true;  // until its body is had
  std::optional<providers::imap::store::ImapStore> store;
  for (auto& m : messages) {
    if (!m.row) continue;
    if (!store) store = providers::imap::store::ImapStore::for_account(account.id);
    if (!store) return std::unexpected(ProviderError::other("could not open the local IMAP store").to_string());
    // By the message's own row: rows sharing an id may hold different bodies.
    auto stored = store->stored_body(*m.row, m.id);
    if (!stored) return std::unexpected(stored.error().to_string());
    if (!*stored) continue;
    std::tie(m.body_text, m.body_html) = std::move(**stored);
    m.body_deferred = false;
  }
  return {};
}

}  // namespace

Message run(const Effect::LoadAccount& e, Services& s) {
  auto provider = state::accounts::provider_for(e.account, s.secrets, e.progress);
  if (!provider) return failure(e, std::move(provider.error()));
  auto loaded = (*provider)->reload_messages(e.account, e.known_version);
  if (!loaded) {
    bool expired = loaded.error().kind() == ProviderError::Kind::Auth;
    return msg::AccountLoaded{e.account.id,
                              std::unexpected(state::accounts::LoadError{loaded.error().to_string(), expired})};
  }
  if (!loaded->messages) {
    msg::AccountLoaded same{e.account.id, std::vector<core::model::Conversation>{}};
    same.cache_version = loaded->version;
    same.unchanged = true;
    return same;
  }
  auto answer = lists_of<msg::AccountLoaded>(e.account, std::move(*loaded->messages), e.all_mail_folders);
  answer.cache_version = loaded->version;
  return answer;
}

Message run(const Effect::LoadCachedAccount& e, Services& s) {
  auto loaded = with_provider(e.account, s, [&](EmailProvider& p) { return p.reload_cached_messages(e.account); });
  if (!loaded) return failure(e, std::move(loaded.error()));
  auto answer = lists_of<msg::CachedAccountLoaded>(e.account, std::move(loaded->messages).value_or(
                                                                  std::vector<core::model::Message>{}),
                                                   e.all_mail_folders);
  answer.cache_version = loaded->version;
  return answer;
}

Message run(const Effect::Search& e, Services& s) {
  return search_answer(e, search_ids(e, s));
}

Message run(const Effect::GroupUnified& e, Services&) { return unified_answer(e); }

Message run(const Effect::DebounceSearch& e, Services& s) {
  std::this_thread::sleep_for(s.search_debounce);
  return msg::SearchDebounced{e.generation};
}

Message run(const Effect::Batch& e, Services& s) {
  return msg::BatchFinished{run_batch(e.account, s.secrets, e.targets, e.action, e.success_text).status,
                            e.account.id};
}

// The stored bodies are answered whatever becomes of the rest: offline, or
// with the sign-in expired, the chat still shows every body it has.
Message run(const Effect::FetchBodies& e, Services& s) {
  auto messages = e.messages;
  if (auto read = read_stored_bodies(e.account, messages); !read) {
    return msg::BodiesFetched{e.account.id, std::move(messages), std::move(read.error())};
  }
  const bool missing = std::ranges::any_of(messages, [](const auto& m) { return m.body_deferred; });
  if (!missing) return msg::BodiesFetched{e.account.id, std::move(messages), std::nullopt};
  auto fetched = with_provider(e.account, s, [&](EmailProvider& p) { return p.ensure_bodies(messages); });
  if (!fetched) return msg::BodiesFetched{e.account.id, std::move(messages), std::move(fetched.error())};
  return msg::BodiesFetched{e.account.id, std::move(*fetched), std::nullopt};
}

Message run(const Effect::Backfill& e, Services& s) {
  std::this_thread::sleep_for(s.backfill_pause);
  auto cutoff = retention_cutoff(e.account);
  return msg::BackfillFetched{e.account.id, with_provider(e.account, s, [&](EmailProvider& p) {
                                return p.backfill_bodies(kBackfillBatch, cutoff);
                              })};
}

Message run(const Effect::Prune& e, Services& s) {
  auto cutoff = retention_cutoff(e.account);
  if (!cutoff) return failure(e, "prune requested for an unbounded window");
  return msg::Pruned{with_provider(e.account, s, [&](EmailProvider& p) { return p.prune_bodies(*cutoff); })};
}

Message run(const Effect::Folder& e, Services& s) {
  auto apply = [&](EmailProvider& p) -> core::provider::Status {
    if (const auto* create = std::get_if<FolderOp::Create>(&e.op.value)) return p.create_folder(create->name);
    if (const auto* rename = std::get_if<FolderOp::Rename>(&e.op.value)) return p.rename_folder(rename->from, rename->to);
    return p.delete_folder(std::get<FolderOp::Delete>(e.op.value).name);
  };
  return msg::FolderOpFinished{e.account.id, with_provider(e.account, s, apply)};
}

Message run(const Effect::LoadFolders& e, Services& s) {
  auto listing = with_provider(e.account, s, [](EmailProvider& p) { return p.list_folder_listing(); });
  if (!listing) {
    log_failure(Effect(e), listing.error());
    return failure(e, std::move(listing.error()));
  }
  return msg::FoldersLoaded{e.account.id, std::move(listing->names), std::move(listing->all_mail)};
}

Message run(const Effect::SetSeen& e, Services& s) {
  return msg::SeenStateSaved{
      with_provider(e.account, s, [&](EmailProvider& p) { return p.set_seen(e.message, e.seen); })};
}

}  // namespace vandorelle::app_logic::effect
