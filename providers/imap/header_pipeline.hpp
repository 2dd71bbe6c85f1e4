#pragma once
// The server side of a sync of one or more folders, run on one thread while
// another parses the new headers (down to the texts the store writes) and
// the caller writes what comes before, so that a first sync takes about as
// long as its slowest stage rather than the sum of all three. The fetching
// thread moves on to the next folder as soon as it has asked the server for
// everything of one, while the writer still catches up on that folder.
// Each side holds only a few steps waiting, whatever the folders' sizes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/provider.hpp"
#include "core/sync_progress.hpp"
#include "core/uuid.hpp"
#include "providers/imap/channel.hpp"
#include "providers/imap/client/session.hpp"
#include "providers/imap/store/imap_store.hpp"
#include "providers/imap/sync.hpp"

namespace vandorelle::providers::imap::sync {

// One folder to sync, with the state the cache held for it when the sync
// began.
struct FolderJob {
  std::string name;
  SyncOptions options;
  std::optional<store::FolderState> cached;
};

// The folder was selected: its rows cached under another UIDVALIDITY are to
// be dropped before any new row is written.
struct FolderOpened {
  std::size_t job = 0;
  std::uint32_t uidvalidity = 0;
  bool drop = false;
};

// The parsed rows of one chunk of new UIDs, with the texts they are stored
// as; unparsable messages are left out.
struct ParsedChunk {
  std::uint32_t last_uid = 0;
  std::size_t uid_count = 0;
  std::vector<store::PreparedRow> rows;
};

// Everything of the folder was asked for: every UID it holds, ascending,
// and the read state of those cached before.
struct FolderDone {
  std::uint32_t uidnext = 0;
  std::vector<std::uint32_t> all;
  std::vector<client::FlagPair> flags;
};

using SyncStep = std::variant<FolderOpened, ParsedChunk, FolderDone>;

struct SyncPlan {
  std::span<const FolderJob> jobs;  // in the order they are synced
  std::size_t chunk_size = 0;
  core::Uuid account_id;
  core::sync_progress::SyncProgress progress;  // the fetching thread adds each folder's new UIDs to its total
};

// The session belongs to the pipeline from construction to destruction;
// the plan's jobs must outlive it.
class HeaderPipeline {
 public:
  HeaderPipeline(client::ImapSession& session, SyncPlan plan);
  // Stops both threads, waiting for a server exchange under way to end.
  ~HeaderPipeline();
  HeaderPipeline(const HeaderPipeline&) = delete;
  HeaderPipeline& operator=(const HeaderPipeline&) = delete;

  // Each folder's steps in order (opened, its chunks in UID order, done),
  // folder after folder, then nothing; after a failure, nothing more.
  std::optional<core::provider::Result<SyncStep>> next();

  // A chunk as it comes from the server.
  struct FetchedChunk {
    std::size_t job = 0;
    std::uint32_t last_uid = 0;
    std::size_t uid_count = 0;
    std::vector<client::FetchedMessage> messages;
  };
  using Fetched = core::provider::Result<std::variant<FolderOpened, FetchedChunk, FolderDone>>;

 private:
  void fetch_all();
  core::provider::Result<bool> fetch_folder(std::size_t job);
  void parse_all();

  client::ImapSession& session_;
  const SyncPlan plan_;
  Channel<Fetched> fetched_;
  Channel<core::provider::Result<SyncStep>> parsed_;
  bool failed_ = false;
  // Last, so that both threads are joined before the channels go.
  std::jthread fetcher_;
  std::jthread parser_;
};

}  // namespace vandorelle::providers::imap::sync
