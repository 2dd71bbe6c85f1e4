#pragma once
// The new headers of one folder, fetched in chunks on one thread and parsed
// (down to the texts the store writes) on another while the caller writes
// the chunks before, so that a first sync takes about as long as its slowest
// stage rather than the sum of all three.
// Each side holds at most two chunks waiting, whatever the folder's size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/provider.hpp"
#include "core/uuid.hpp"
#include "providers/imap/channel.hpp"
#include "providers/imap/client/session.hpp"
#include "providers/imap/store/imap_store.hpp"

namespace vandorelle::providers::imap::sync {

// The parsed rows of one chunk of UIDs, with the texts they are stored as;
// unparsable messages are left out. When asked for, `stored` holds the form
// reading each row back gives, nothing where it would be left out.
struct ParsedChunk {
  std::span<const std::uint32_t> uids;
  std::vector<store::PreparedRow> rows;
  std::vector<std::optional<core::model::Message>> stored;
};

struct ChunkSource {
  std::string_view folder;
  std::span<const std::uint32_t> uids;  // ascending
  std::size_t chunk_size = 0;
  std::string display;  // the folder name the messages carry
  bool is_trash = false;
  core::Uuid account_id;
  bool stored_forms = false;
};

// The session belongs to the pipeline from construction to destruction;
// the source's folder and UIDs must outlive it.
class HeaderPipeline {
 public:
  HeaderPipeline(client::ImapSession& session, ChunkSource source);
  // Stops both threads, waiting for a fetch under way to end.
  ~HeaderPipeline();
  HeaderPipeline(const HeaderPipeline&) = delete;
  HeaderPipeline& operator=(const HeaderPipeline&) = delete;

  // The chunks in UID order, then nothing; after a failure, nothing more.
  std::optional<core::provider::Result<ParsedChunk>> next();

  using Fetched = core::provider::Result<std::vector<client::FetchedMessage>>;

 private:
  std::span<const std::uint32_t> chunk_at(std::size_t index) const;
  void fetch_all();
  void parse_all();

  client::ImapSession& session_;
  const ChunkSource source_;
  Channel<Fetched> fetched_{2};
  Channel<core::provider::Result<ParsedChunk>> parsed_{2};
  bool failed_ = false;
  // Last, so that both threads are joined before the channels go.
  std::jthread fetcher_;
  std::jthread parser_;
};

}  // namespace vandorelle::providers::imap::sync
