#include "providers/imap/header_pipeline.hpp"

#include <algorithm>

#include "providers/parse.hpp"

namespace vandorelle::providers::imap::sync {
namespace {

using core::provider::Result;
using core::provider::Status;

// Steps waiting on each side: enough for the fetching thread to run on
// through the writer's occasional slow commit, few enough to hold little.
constexpr std::size_t kStepsWaiting = 4;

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

Result<std::vector<client::FlagPair>> fetch_flags(client::ImapSession& session, std::string_view folder,
                                                  std::span<const std::uint32_t> known) {
  std::vector<client::FlagPair> all;
  for (auto piece : flag_pieces(known)) {
    auto flags = session.uid_fetch_flags(folder, piece);
    if (!flags) return std::unexpected(flags.error());
    all.insert(all.end(), flags->begin(), flags->end());
  }
  return all;
}

Result<std::vector<store::PreparedRow>> parse_rows(const std::vector<client::FetchedMessage>& fetched,
                                                   const FolderJob& job, const core::Uuid& account_id) {
  const std::string display = job.options.display_folder.value_or(job.name);
  std::vector<store::PreparedRow> rows;
  rows.reserve(fetched.size());
  for (const auto& m : fetched) {
    std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(m.raw.data()), m.raw.size());
    auto parsed = parse::parse_header_block(raw, account_id, display, job.options.is_trash);
    if (!parsed) continue;
    parsed->message.seen = m.seen;
    auto texts = store::RowTexts::of(parsed->message);
    if (!texts) return std::unexpected(texts.error());
    rows.push_back({m.uid, std::move(parsed->message), std::move(*texts)});
  }
  return rows;
}

Result<ParsedChunk> parsed_chunk(const HeaderPipeline::FetchedChunk& fetched, const SyncPlan& plan) {
  const FolderJob& job = plan.jobs[fetched.job];
  auto rows = parse_rows(fetched.messages, job, plan.account_id);
  if (!rows) return std::unexpected(rows.error());
  return ParsedChunk{fetched.last_uid, fetched.uid_count, std::move(*rows)};
}

Result<SyncStep> parsed_step(HeaderPipeline::Fetched fetched, const SyncPlan& plan) {
  if (!fetched) return std::unexpected(fetched.error());
  if (auto* chunk = std::get_if<HeaderPipeline::FetchedChunk>(&*fetched)) {
    auto parsed = parsed_chunk(*chunk, plan);
    if (!parsed) return std::unexpected(parsed.error());
    return SyncStep(std::move(*parsed));
  }
  if (auto* opened = std::get_if<FolderOpened>(&*fetched)) return SyncStep(*opened);
  return SyncStep(std::move(std::get<FolderDone>(*fetched)));
}

}  // namespace

HeaderPipeline::HeaderPipeline(client::ImapSession& session, SyncPlan plan)
    : session_(session), plan_(std::move(plan)), fetched_(kStepsWaiting), parsed_(kStepsWaiting) {
  fetcher_ = std::jthread([this] { fetch_all(); });
  parser_ = std::jthread([this] { parse_all(); });
}

HeaderPipeline::~HeaderPipeline() {
  parsed_.close();
  fetched_.close();
}

void HeaderPipeline::fetch_all() {
  for (std::size_t job = 0; job < plan_.jobs.size(); ++job) {
    auto done = fetch_folder(job);
    // A failure goes after the steps before it; a closed channel takes
    // nothing more and needs nothing more.
    if (!done) (void)fetched_.push(std::unexpected(done.error()));
    if (!done || !*done) break;
  }
  fetched_.close();
}

// False once the channel was closed on the other side.
Result<bool> HeaderPipeline::fetch_folder(std::size_t index) {
  const FolderJob& job = plan_.jobs[index];
  auto selected = session_.select(job.name);
  if (!selected) return std::unexpected(selected.error());
  auto [uidvalidity, uidnext] = *selected;
  auto all = session_.uid_search_all(job.name);
  if (!all) return std::unexpected(all.error());

  // The bound below which UIDs are already cached; none are when the
  // folder's UIDVALIDITY changed.
  const bool same = job.cached && job.cached->uidvalidity == uidvalidity;
  const auto first_new = std::lower_bound(all->begin(), all->end(), same ? job.cached->uidnext : 1u);
  const std::span<const std::uint32_t> known(all->data(), static_cast<std::size_t>(first_new - all->begin()));
  const std::span<const std::uint32_t> fresh(all->data() + known.size(), all->size() - known.size());
  plan_.progress->total.fetch_add(fresh.size());
  if (!fetched_.push(FolderOpened{index, uidvalidity, job.cached && !same})) return false;

  for (std::size_t at = 0; at < fresh.size(); at += plan_.chunk_size) {
    auto uids = fresh.subspan(at, std::min(plan_.chunk_size, fresh.size() - at));
    auto messages = session_.uid_fetch_headers(job.name, uids);
    if (!messages) return std::unexpected(messages.error());
    if (!fetched_.push(FetchedChunk{index, uids.back(), uids.size(), std::move(*messages)})) return false;
  }
  auto flags = fetch_flags(session_, job.name, known);
  if (!flags) return std::unexpected(flags.error());
  if (uidnext == 0) uidnext = all->empty() ? 1 : all->back() + 1;
  return fetched_.push(FolderDone{uidnext, std::move(*all), std::move(*flags)});
}

void HeaderPipeline::parse_all() {
  while (auto fetched = fetched_.pop()) {
    if (!parsed_.push(parsed_step(std::move(*fetched), plan_))) break;
  }
  // A writer that stopped early closed its side; the fetcher stops too.
  fetched_.close();
  parsed_.close();
}

std::optional<core::provider::Result<SyncStep>> HeaderPipeline::next() {
  if (failed_) return std::nullopt;
  auto step = parsed_.pop();
  if (step && !*step) failed_ = true;
  return step;
}

}  // namespace vandorelle::providers::imap::sync
