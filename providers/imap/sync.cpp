#include "providers/imap/sync.hpp"

#include <algorithm>
#include <span>

#include "providers/imap/header_pipeline.hpp"

namespace vandorelle::providers::imap::sync {
namespace {

using core::model::Message;
using core::provider::Result;
using core::provider::Status;

// The rows a sync writes, as reading them back gives them, in the order it
// writes them; `complete` false once a row would not come back that way.
struct ReadBack {
  std::vector<Message> messages;
  bool complete = true;

  void add(ParsedChunk& chunk) {
    for (auto& message : chunk.stored) {
      if (!message) complete = false;
      if (complete) messages.push_back(std::move(*message));
    }
  }
};

// The bound below which UIDs are already known; drops the folder's rows
// when its UIDVALIDITY changed.
Result<std::uint32_t> known_bound(store::ImapStore& store, std::string_view folder, std::uint32_t uidvalidity) {
  auto state = store.folder_state(folder);
  if (!state) return std::unexpected(state.error());
  if (!*state) return 1u;
  if ((*state)->uidvalidity == uidvalidity) return (*state)->uidnext;
  if (auto st = store.drop_folder(folder); !st) return std::unexpected(st.error());
  return 1u;
}

// The rows whose id the store does not hold yet in any folder.
Result<std::vector<store::PreparedRow>> without_held(store::ImapStore& store, std::vector<store::PreparedRow> rows) {
  std::vector<store::PreparedRow> kept;
  for (auto& row : rows) {
    auto held = store.contains_message_id(row.message.id);
    if (!held) return std::unexpected(held.error());
    if (!*held) kept.push_back(std::move(row));
  }
  return kept;
}

// Writes the new messages chunk by chunk as the pipeline hands them over.
// Every UID up to a chunk's last is then cached or skipped for good, so a
// sync killed after the chunk starts after it instead of from the old bound.
// The state carries this SELECT's UIDVALIDITY: a changed one makes the next
// sync drop these rows rather than resume among them.
Status cache_new(client::ImapSession& session, store::ImapStore& store, ChunkSource source,
                 const SyncOptions& options, std::uint32_t uidvalidity,
                 const core::sync_progress::SyncProgress& progress, ReadBack* read_back) {
  const std::string_view folder = source.folder;
  HeaderPipeline pipeline(session, std::move(source));
  while (auto chunk = pipeline.next()) {
    if (!*chunk) return std::unexpected(chunk->error());
    auto rows = std::move((*chunk)->rows);
    if (options.dedupe) {
      if (read_back) read_back->complete = false;
      auto kept = without_held(store, std::move(rows));
      if (!kept) return std::unexpected(kept.error());
      rows = std::move(*kept);
    }
    store::FolderState resume{uidvalidity, (*chunk)->uids.back() + 1, 0};
    if (auto st = store.upsert_prepared_with_state(folder, rows, resume, options.is_trash); !st) return st;
    if (read_back) read_back->add(**chunk);
    progress->done.fetch_add((*chunk)->uids.size());
  }
  return {};
}

// Scattered UIDs are split so that no command line grows past what servers
// accept (Dovecot's default limit is 64 KiB); a folder whose UIDs are mostly
// consecutive needs one command.
constexpr std::size_t kRunsPerCommand = 2000;

std::vector<std::span<const std::uint32_t>> flag_pieces(std::span<const std::uint32_t> uids) {
  std::vector<std::span<const std::uint32_t>> pieces;
  std::size_t start = 0, runs = 0;
  for (std::size_t i = 0; i < uids.size(); ++i) {
    if (i > start && uids[i] == uids[i - 1] + 1) continue;
    if (runs == kRunsPerCommand) {
      pieces.push_back(uids.subspan(start, i - start));
      start = i;
      runs = 0;
    }
    ++runs;
  }
  if (start < uids.size()) pieces.push_back(uids.subspan(start));
  return pieces;
}

// The read state of every known UID, written in one transaction that touches
// only the rows whose state changed.
Status refresh_flags(client::ImapSession& session, store::ImapStore& store, std::string_view folder,
                     std::span<const std::uint32_t> known) {
  std::vector<client::FlagPair> all;
  for (auto piece : flag_pieces(known)) {
    auto flags = session.uid_fetch_flags(folder, piece);
    if (!flags) return std::unexpected(flags.error());
    all.insert(all.end(), flags->begin(), flags->end());
  }
  if (all.empty()) return {};
  return store.apply_flags(folder, all);
}

Status delete_vanished(store::ImapStore& store, std::string_view folder, const std::vector<std::uint32_t>& all) {
  auto cached = store.existing_uids(folder);
  if (!cached) return std::unexpected(cached.error());
  std::vector<std::uint32_t> gone;
  std::set_difference(cached->begin(), cached->end(), all.begin(), all.end(), std::back_inserter(gone));
  if (gone.empty()) return {};
  return store.delete_uids(folder, gone);
}

Status sync_folder(client::ImapSession& session, store::ImapStore& store, std::string_view folder,
                   const SyncOptions& options, const core::Uuid& account_id,
                   const core::sync_progress::SyncProgress& progress, ReadBack* read_back) {
  auto selected = session.select(folder);
  if (!selected) return std::unexpected(selected.error());
  auto [uidvalidity, uidnext] = *selected;
  auto bound = known_bound(store, folder, uidvalidity);
  if (!bound) return std::unexpected(bound.error());
  auto all = session.uid_search_all(folder);
  if (!all) return std::unexpected(all.error());

  auto first_new = std::lower_bound(all->begin(), all->end(), *bound);
  std::span<const std::uint32_t> known(all->data(), static_cast<std::size_t>(first_new - all->begin()));
  std::span<const std::uint32_t> fresh(all->data() + known.size(), all->size() - known.size());
  progress->total.fetch_add(fresh.size());

  if (!fresh.empty()) {
    ChunkSource source{folder,     fresh,      kChunk, options.display_folder.value_or(std::string(folder)),
                       options.is_trash, account_id, read_back != nullptr};
    if (auto st = cache_new(session, store, std::move(source), options, uidvalidity, progress, read_back); !st) {
      return st;
    }
  }
  if (auto st = refresh_flags(session, store, folder, known); !st) return st;
  if (auto st = delete_vanished(store, folder, *all); !st) return st;

  store::FolderState state{uidvalidity, uidnext, 0};
  if (uidnext == 0) state.uidnext = all->empty() ? 1 : all->back() + 1;
  return store.set_folder_state(folder, state, options.is_trash);
}

Status sync_folders(client::ImapSession& session, store::ImapStore& store, const core::Uuid& account_id,
                    const core::sync_progress::SyncProgress& progress, ReadBack* read_back) {
  auto folders = session.list_folders();
  if (!folders) return std::unexpected(folders.error());
  for (const auto& folder : *folders) {
    SyncOptions options{std::nullopt, folder.kind == client::FolderKind::Trash, false};
    if (auto st = sync_folder(session, store, folder.name, options, account_id, progress, read_back); !st) return st;
  }
  return {};
}

}  // namespace

Status sync_folder_with(client::ImapSession& session, store::ImapStore& store, std::string_view folder,
                        const SyncOptions& options, const core::Uuid& account_id,
                        const core::sync_progress::SyncProgress& progress) {
  return sync_folder(session, store, folder, options, account_id, progress, nullptr);
}

Result<std::vector<Message>> sync_account_and_load(client::ImapSession& session, store::ImapStore& store,
                                                   const core::Uuid& account_id,
                                                   const core::sync_progress::SyncProgress& progress) {
  // The version is taken before the count: a commit of another connection
  // after it, whenever it comes, shows as a changed version at the end.
  auto version = store.data_version();
  if (!version) return std::unexpected(version.error());
  auto count = store.message_count();
  if (!count) return std::unexpected(count.error());
  ReadBack written;
  if (auto st = sync_folders(session, store, account_id, progress, *count == 0 ? &written : nullptr); !st) {
    return std::unexpected(st.error());
  }
  // Into an empty cache that nothing else wrote meanwhile, the table holds
  // exactly the rows this sync inserted, in insertion (rowid) order.
  if (*count == 0 && written.complete && store.data_version() == version &&
      store.message_count() == static_cast<std::int64_t>(written.messages.size())) {
    return std::move(written.messages);
  }
  return store.all_messages(account_id);
}

}  // namespace vandorelle::providers::imap::sync
