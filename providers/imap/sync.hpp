#pragma once
// Folder sync: brings the store's copy of one server folder up to date by
// UIDVALIDITY and UIDNEXT, headers of new messages in chunks of 200, the read
// state of known ones, and the removal of vanished ones. Each chunk's rows are
// written together with the folder state they complete, so an interrupted
// sync resumes after them; the finished sync stores the server's UIDNEXT.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/provider.hpp"
#include "core/sync_progress.hpp"
#include "core/uuid.hpp"
#include "providers/imap/client/session.hpp"
#include "providers/imap/store/imap_store.hpp"

namespace vandorelle::providers::imap::sync {

inline constexpr std::size_t kChunk = 200;

struct SyncOptions {
  // The folder name the rest of the system shows; absent: the server's name.
  std::optional<std::string> display_folder;
  bool is_trash = false;
  // Skip new messages whose id the store already holds in any folder.
  bool dedupe = false;
};

core::provider::Status sync_folder_with(client::ImapSession& session, store::ImapStore& store,
                                        std::string_view folder, const SyncOptions& options,
                                        const core::Uuid& account_id,
                                        const core::sync_progress::SyncProgress& progress);

// Every listed folder, in the server's order, with its own name shown and
// trash folders marked; the first folder that fails ends the run. Then every
// cached row as ImapStore::message_headers gives them: after a first sync into
// an empty cache that no other connection wrote meanwhile, those are the rows
// just written, taken from the sync instead of read back.
core::provider::Result<std::vector<core::model::Message>> sync_account_and_load(
    client::ImapSession& session, store::ImapStore& store, const core::Uuid& account_id,
    const core::sync_progress::SyncProgress& progress);
// The same, answering no messages when the cache's version after the sync is
// still `known`.
core::provider::Result<core::provider::Reloaded> sync_account_and_reload(
    client::ImapSession& session, store::ImapStore& store, const core::Uuid& account_id,
    const core::sync_progress::SyncProgress& progress, std::optional<std::uint64_t> known);

// Every cached row as ImapStore::message_headers gives them, or none when the
// cache's version is still `known`.
core::provider::Result<core::provider::Reloaded> headers_unless_unchanged(store::ImapStore& store,
                                                                          const core::Uuid& account_id,
                                                                          std::optional<std::uint64_t> known);

}  // namespace vandorelle::providers::imap::sync
