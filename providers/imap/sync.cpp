#include "providers/imap/sync.hpp"

#include <algorithm>
#include <iterator>
#include <memory>
#include <span>
#include <variant>

#include "providers/imap/header_pipeline.hpp"
#include "providers/imap/store/log_copier.hpp"
#include "providers/imap/store/raw_row.hpp"
#include "providers/imap/store/row_texts.hpp"

namespace vandorelle::providers::imap::sync {
namespace {

using core::model::Message;
using core::provider::Result;
using core::provider::Status;

// The rows a sync writes, as the header read gives them, in the order it
// writes them; `complete` false once a row would not come back that way.
// Kept chunk by chunk and joined once at the end: one growing list moved
// every message read so far again at each folder.
struct ReadBack {
  ReadBack(const core::Uuid& account, std::int64_t version) : account_id(account), data_version(version) {}

  core::Uuid account_id;
  std::int64_t data_version;  // of the cache, found empty, when the sync began
  std::vector<std::vector<Message>> chunks;
  std::size_t size = 0;
  bool complete = true;

  // The rows just written, taken apart into the forms reading them gives.
  void add(std::vector<store::PreparedRow>&& rows, std::string_view folder) {
    if (!complete) return;
    std::vector<Message> forms;
    forms.reserve(rows.size());
    for (auto& row : rows) {
      if (!store::append_stored_form(std::move(row), folder, account_id, forms)) {
        complete = false;
        return;
      }
      store::cut_to_header_form(forms.back());
    }
    size += forms.size();
    chunks.push_back(std::move(forms));
  }

  std::vector<Message> joined() && {
    std::vector<Message> messages;
    messages.reserve(size);
    for (auto& chunk : chunks) std::ranges::move(chunk, std::back_inserter(messages));
    return messages;
  }
};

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

// What the folder's end changes in the cache: the server's read states that
// differ from the cached rows', and the cached UIDs the server no longer
// has. Compared here in one read of the rows, so that a refresh in which
// nothing changed on the server writes no row.
struct FolderChanges {
  std::vector<client::FlagPair> flags;
  std::vector<std::uint32_t> gone;
};

Result<FolderChanges> folder_changes(store::ImapStore& store, std::string_view folder, const FolderDone& done) {
  auto cached = store.cached_flags(folder);
  if (!cached) return std::unexpected(cached.error());
  FolderChanges changes;
  auto by_uid = [](const client::FlagPair& pair, std::uint32_t uid) { return pair.first < uid; };
  for (const auto& [uid, seen] : done.flags) {
    auto row = std::lower_bound(cached->begin(), cached->end(), uid, by_uid);
    if (row != cached->end() && row->first == uid && row->second != seen) changes.flags.emplace_back(uid, seen);
  }
  for (const auto& row : *cached) {
    if (!std::binary_search(done.all.begin(), done.all.end(), row.first)) changes.gone.push_back(row.first);
  }
  return changes;
}

// The caller's side of the pipeline: the only writer of the store, taking
// each folder's steps as they come.
class StepWriter {
 public:
  StepWriter(store::ImapStore& store, std::span<const FolderJob> jobs,
             const core::sync_progress::SyncProgress& progress, ReadBack* read_back)
      : store_(store), jobs_(jobs), progress_(progress), read_back_(read_back),
        copier_(store.copy_log_in_background()) {}

  Status operator()(const FolderOpened& opened) {
    job_ = &jobs_[opened.job];
    uidvalidity_ = opened.uidvalidity;
    if (!opened.drop) return {};
    return store_.drop_folder(job_->name);
  }

  // Every UID up to a chunk's last is then cached or skipped for good, so a
  // sync killed after the chunk starts after it instead of from the old
  // bound. The state carries this SELECT's UIDVALIDITY: a changed one makes
  // the next sync drop these rows rather than resume among them.
  Status operator()(ParsedChunk& chunk) {
    auto rows = std::move(chunk.rows);
    if (job_->options.dedupe) {
      if (read_back_) read_back_->complete = false;
      auto kept = without_held(store_, std::move(rows));
      if (!kept) return std::unexpected(kept.error());
      rows = std::move(*kept);
    }
    store::FolderState resume{uidvalidity_, chunk.last_uid + 1, 0};
    if (auto st = store_.upsert_prepared_with_state(job_->name, rows, resume, job_->options.is_trash); !st) return st;
    if (read_back_) read_back_->add(std::move(rows), job_->name);
    progress_->done.fetch_add(chunk.uid_count);
    return {};
  }

  Status operator()(const FolderDone& done) {
    auto alone = wrote_alone();
    if (!alone) return std::unexpected(alone.error());
    if (!*alone) {
      if (auto st = apply_changes(done); !st) return st;
    }
    return store_.set_folder_state(job_->name, {uidvalidity_, done.uidnext, 0}, job_->options.is_trash);
  }

 private:
  // Whether the cache was empty when the sync began and no other connection
  // wrote to it since: then the folder's rows are those this sync wrote,
  // from UIDs the server listed and with the read states it gave, so there
  // is nothing to compare at the folder's end.
  Result<bool> wrote_alone() {
    if (!read_back_) return false;
    auto version = store_.data_version();
    if (!version) return std::unexpected(version.error());
    return *version == read_back_->data_version;
  }

  // The changed read states are written in one transaction, the vanished
  // rows go in another.
  Status apply_changes(const FolderDone& done) {
    auto changes = folder_changes(store_, job_->name, done);
    if (!changes) return std::unexpected(changes.error());
    if (!changes->flags.empty()) {
      if (auto st = store_.apply_flags(job_->name, changes->flags); !st) return st;
    }
    if (!changes->gone.empty()) return store_.delete_uids(job_->name, changes->gone);
    return {};
  }

  store::ImapStore& store_;
  std::span<const FolderJob> jobs_;
  const core::sync_progress::SyncProgress& progress_;
  ReadBack* read_back_;
  std::unique_ptr<store::LogCopier> copier_;
  const FolderJob* job_ = nullptr;
  std::uint32_t uidvalidity_ = 0;
};

// Brings the folders up to date in the jobs' order; the first that fails
// ends the run, after the steps of the folders before it were written.
Status sync_jobs(client::ImapSession& session, store::ImapStore& store, std::span<const FolderJob> jobs,
                 const core::Uuid& account_id, const core::sync_progress::SyncProgress& progress,
                 ReadBack* read_back) {
  HeaderPipeline pipeline(session, SyncPlan{jobs, kChunk, account_id, progress});
  StepWriter writer(store, jobs, progress, read_back);
  while (auto step = pipeline.next()) {
    if (!*step) return std::unexpected(step->error());
    if (auto st = std::visit(writer, **step); !st) return st;
  }
  return {};
}

Result<FolderJob> job_for(store::ImapStore& store, std::string name, SyncOptions options) {
  auto cached = store.folder_state(name);
  if (!cached) return std::unexpected(cached.error());
  return FolderJob{std::move(name), std::move(options), std::move(*cached)};
}

Status sync_folders(client::ImapSession& session, store::ImapStore& store, const core::Uuid& account_id,
                    const core::sync_progress::SyncProgress& progress, ReadBack* read_back) {
  auto folders = session.list_folders();
  if (!folders) return std::unexpected(folders.error());
  std::vector<FolderJob> jobs;
  for (const auto& folder : *folders) {
    auto job = job_for(store, folder.name, {std::nullopt, folder.kind == client::FolderKind::Trash, false});
    if (!job) return std::unexpected(job.error());
    jobs.push_back(std::move(*job));
  }
  return sync_jobs(session, store, jobs, account_id, progress, read_back);
}

}  // namespace

Status sync_folder_with(client::ImapSession& session, store::ImapStore& store, std::string_view folder,
                        const SyncOptions& options, const core::Uuid& account_id,
                        const core::sync_progress::SyncProgress& progress) {
  auto job = job_for(store, std::string(folder), options);
  if (!job) return std::unexpected(job.error());
  return sync_jobs(session, store, std::span(&*job, 1), account_id, progress, nullptr);
}

Result<core::provider::Reloaded> headers_unless_unchanged(store::ImapStore& store, const core::Uuid& account_id,
                                                          std::optional<std::uint64_t> known) {
  // Taken before the rows are read, so that they hold at least what it
  // vouches for.
  auto version = store.version();
  if (known && version == known) return core::provider::Reloaded{std::nullopt, version};
  auto headers = store.message_headers(account_id);
  if (!headers) return std::unexpected(headers.error());
  return core::provider::Reloaded{std::move(*headers), version};
}

Result<std::vector<Message>> sync_account_and_load(client::ImapSession& session, store::ImapStore& store,
                                                   const core::Uuid& account_id,
                                                   const core::sync_progress::SyncProgress& progress) {
  return core::provider::messages_of(sync_account_and_reload(session, store, account_id, progress, std::nullopt));
}

Result<core::provider::Reloaded> sync_account_and_reload(client::ImapSession& session, store::ImapStore& store,
                                                         const core::Uuid& account_id,
                                                         const core::sync_progress::SyncProgress& progress,
                                                         std::optional<std::uint64_t> known) {
  // The version is taken before the count: a commit of another connection
  // after it, whenever it comes, shows as a changed version at the end.
  auto version = store.data_version();
  if (!version) return std::unexpected(version.error());
  auto count = store.message_count();
  if (!count) return std::unexpected(count.error());
  ReadBack written(account_id, *version);
  if (auto st = sync_folders(session, store, account_id, progress, *count == 0 ? &written : nullptr); !st) {
    return std::unexpected(st.error());
  }
  // Into an empty cache that nothing else wrote meanwhile, the table holds
  // exactly the rows this sync inserted, in insertion (rowid) order.
  if (*count == 0 && written.complete) {
    auto now = store.version();
    if (store.data_version() == version && store.message_count() == static_cast<std::int64_t>(written.size)) {
      return core::provider::Reloaded{std::move(written).joined(), now};
    }
  }
  return headers_unless_unchanged(store, account_id, known);
}

}  // namespace vandorelle::providers::imap::sync
