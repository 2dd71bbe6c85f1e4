#include "providers/imap/header_pipeline.hpp"

#include <algorithm>

#include "providers/parse.hpp"

namespace vandorelle::providers::imap::sync {
namespace {

core::provider::Result<std::vector<store::PreparedRow>> parse_rows(
    const std::vector<client::FetchedMessage>& fetched, const ChunkSource& source) {
  std::vector<store::PreparedRow> rows;
  rows.reserve(fetched.size());
  for (const auto& m : fetched) {
    std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(m.raw.data()), m.raw.size());
    auto parsed = parse::parse_header_block(raw, source.account_id, source.display, source.is_trash);
    if (!parsed) continue;
    parsed->message.seen = m.seen;
    auto texts = store::RowTexts::of(parsed->message);
    if (!texts) return std::unexpected(texts.error());
    rows.push_back({m.uid, std::move(parsed->message), std::move(*texts)});
  }
  return rows;
}

core::provider::Result<ParsedChunk> parsed_chunk(const HeaderPipeline::Fetched& fetched,
                                                 std::span<const std::uint32_t> uids, const ChunkSource& source) {
  if (!fetched) return std::unexpected(fetched.error());
  auto rows = parse_rows(*fetched, source);
  if (!rows) return std::unexpected(rows.error());
  ParsedChunk chunk{uids, std::move(*rows), {}};
  if (source.stored_forms) {
    chunk.stored.reserve(chunk.rows.size());
    for (const auto& row : chunk.rows) chunk.stored.push_back(store::stored_form(row, source.account_id));
  }
  return chunk;
}

}  // namespace

HeaderPipeline::HeaderPipeline(client::ImapSession& session, ChunkSource source)
    : session_(session), source_(std::move(source)) {
  fetcher_ = std::jthread([this] { fetch_all(); });
  parser_ = std::jthread([this] { parse_all(); });
}

HeaderPipeline::~HeaderPipeline() {
  parsed_.close();
  fetched_.close();
}

std::span<const std::uint32_t> HeaderPipeline::chunk_at(std::size_t index) const {
  const std::size_t at = index * source_.chunk_size;
  return source_.uids.subspan(at, std::min(source_.chunk_size, source_.uids.size() - at));
}

void HeaderPipeline::fetch_all() {
  const std::size_t chunks = (source_.uids.size() + source_.chunk_size - 1) / source_.chunk_size;
  for (std::size_t i = 0; i < chunks; ++i) {
    Fetched fetched = session_.uid_fetch_headers(source_.folder, chunk_at(i));
    const bool ok = fetched.has_value();
    if (!fetched_.push(std::move(fetched)) || !ok) break;
  }
  fetched_.close();
}

void HeaderPipeline::parse_all() {
  for (std::size_t i = 0;; ++i) {
    auto fetched = fetched_.pop();
    if (!fetched) break;
    if (!parsed_.push(parsed_chunk(*fetched, chunk_at(i), source_))) break;
  }
  // A writer that stopped early closed its side; the fetcher stops too.
  fetched_.close();
  parsed_.close();
}

std::optional<core::provider::Result<ParsedChunk>> HeaderPipeline::next() {
  if (failed_) return std::nullopt;
  auto chunk = parsed_.pop();
  if (chunk && !*chunk) failed_ = true;
  return chunk;
}

}  // namespace vandorelle::providers::imap::sync
