#include "providers/imap/sync.hpp"

#include <algorithm>
#include <future>
#include <span>
#include <unordered_set>

#include "providers/parse.hpp"

namespace vandorelle::providers::imap::sync {
namespace {

using core::provider::Result;
using core::provider::Status;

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

// The rows to cache of one fetched chunk: unparsable messages and, with
// de-duplication, ids the store already holds are left out.
Result<std::vector<store::UidMessage>> rows_of(const std::vector<client::FetchedMessage>& fetched,
                                               store::ImapStore& store, const SyncOptions& options,
                                               const std::string& display, const core::Uuid& account_id) {
  std::vector<store::UidMessage> rows;
  for (const auto& m : fetched) {
    std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(m.raw.data()), m.raw.size());
    auto parsed = parse::parse_header_block(raw, account_id, display, options.is_trash);
    if (!parsed) continue;
    parsed->message.seen = m.seen;
    if (options.dedupe) {
      auto held = store.contains_message_id(parsed->message.id);
      if (!held) return std::unexpected(held.error());
      if (*held) continue;
    }
    rows.emplace_back(m.uid, std::move(parsed->message));
  }
  return rows;
}

using Fetched = Result<std::vector<client::FetchedMessage>>;

// The headers of one chunk, fetched on a thread of their own while the caller
// parses and writes the chunk before. The session is used by that thread
// alone until the result is taken (a pending future waits when destroyed).
std::future<Fetched> fetch_ahead(client::ImapSession& session, std::string_view folder,
                                 std::span<const std::uint32_t> chunk) {
  return std::async(std::launch::async, [&session, folder, chunk] { return session.uid_fetch_headers(folder, chunk); });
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

}  // namespace

Status sync_folder_with(client::ImapSession& session, store::ImapStore& store, std::string_view folder,
                        const SyncOptions& options, const core::Uuid& account_id,
                        const core::sync_progress::SyncProgress& progress) {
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

  const std::string display = options.display_folder.value_or(std::string(folder));
  auto chunk_at = [&](std::size_t at) { return fresh.subspan(at, std::min(kChunk, fresh.size() - at)); };
  std::future<Fetched> ahead;
  if (!fresh.empty()) ahead = fetch_ahead(session, folder, chunk_at(0));
  for (std::size_t at = 0; at < fresh.size(); at += kChunk) {
    auto chunk = chunk_at(at);
    auto fetched = ahead.get();
    if (!fetched) return std::unexpected(fetched.error());
    if (at + kChunk < fresh.size()) ahead = fetch_ahead(session, folder, chunk_at(at + kChunk));
    auto rows = rows_of(*fetched, store, options, display, account_id);
    if (!rows) return std::unexpected(rows.error());
    // Every UID up to the chunk's last is now cached or skipped for good, so
    // a sync killed from here on starts after it instead of from the old
    // bound. The state carries this SELECT's UIDVALIDITY: a changed one makes
    // the next sync drop these rows rather than resume among them.
    store::FolderState resume{uidvalidity, chunk.back() + 1, 0};
    if (auto st = store.upsert_rows_with_state(folder, *rows, resume, options.is_trash); !st) return st;
    progress->done.fetch_add(chunk.size());
  }
  if (auto st = refresh_flags(session, store, folder, known); !st) return st;
  if (auto st = delete_vanished(store, folder, *all); !st) return st;

  store::FolderState state{uidvalidity, uidnext, 0};
  if (uidnext == 0) state.uidnext = all->empty() ? 1 : all->back() + 1;
  return store.set_folder_state(folder, state, options.is_trash);
}

Status sync_account(client::ImapSession& session, store::ImapStore& store, const core::Uuid& account_id,
                    const core::sync_progress::SyncProgress& progress) {
  auto folders = session.list_folders();
  if (!folders) return std::unexpected(folders.error());
  for (const auto& folder : *folders) {
    SyncOptions options{std::nullopt, folder.kind == client::FolderKind::Trash, false};
    if (auto st = sync_folder_with(session, store, folder.name, options, account_id, progress); !st) return st;
  }
  return {};
}

}  // namespace vandorelle::providers::imap::sync
