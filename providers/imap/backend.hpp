#pragma once
// What the IMAP and Gmail providers share beneath the provider interface:
// the account's backend record and the building blocks their operations are
// made of. Every operation opens its own store and, when it needs the
// server, its own session, and drops both when it returns.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model.hpp"
#include "core/provider.hpp"
#include "core/sync_progress.hpp"
#include "providers/imap/client/connect.hpp"
#include "providers/imap/client/session.hpp"
#include "providers/imap/store/imap_store.hpp"

namespace vandorelle::providers::imap::backend {

using client::FolderKind;
using client::ImapSession;
using client::SessionPtr;
using core::Uuid;
using core::model::Message;
using core::provider::Result;
using core::provider::Status;
using store::ImapStore;

using core::model::StoredRow;

// A body to fetch: the row to fetch it from and the id it is kept under.
struct BodyRequest {
  std::string id;
  StoredRow row;
};
// Row fetched → the message parsed from its body, naming that row.
using BodyMap = std::map<StoredRow, Message>;

struct ImapBackend {
  core::model::ImapConfig imap;
  std::optional<std::filesystem::path> store_dir;
  core::provider::CredentialSupplier credentials;
  core::sync_progress::SyncProgress progress;
  Uuid account_id;

  // "could not open the local IMAP store" when no usable cache can be had.
  Result<ImapStore> open_store() const;
  // Asks the credential supplier, then connects and logs in within 30 s.
  Result<SessionPtr> connect() const;

  Result<std::vector<Message>> ensure_bodies(const std::vector<Message>& messages) const;
  Result<std::pair<std::vector<Message>, bool>> backfill_bodies(std::size_t limit,
                                                                const std::optional<std::string>& cutoff) const;
  Result<std::vector<std::uint8_t>> attachment_bytes(const Message& message, std::size_t index) const;
};

// The first listed folder of the kind ("no {kind} folder on the server").
Result<std::string> resolve_folder(ImapSession& session, FolderKind kind);
// Allows only a listed folder of kind Other.
Status guard_ordinary_folder(ImapSession& session, std::string_view name);

Status relocate(ImapSession& session, ImapStore& store, std::string_view source, std::string_view id,
                std::string_view target);
Status delete_from(ImapSession& session, ImapStore& store, std::string_view folder, std::string_view id);
Status set_seen(ImapSession& session, ImapStore& store, std::string_view folder, std::string_view id, bool seen);

// "/" of a folder path turned into the server's delimiter.
std::string translate_delimiter(std::string_view path, std::optional<char32_t> delimiter);

Result<std::vector<std::string>> list_folder_names(ImapSession& session);
// The names above, and the server names of the \All folders.
Result<core::provider::FolderListing> folder_listing(ImapSession& session);
Status create_folder(ImapSession& session, std::string_view path);
Status rename_folder(ImapSession& session, ImapStore& store, std::string_view old_name, std::string_view new_path);
Status delete_folder(ImapSession& session, ImapStore& store, std::string_view name);

// Fetches the requested bodies, one UID FETCH per folder, and stores them.
Result<BodyMap> fetch_bodies_batched(ImapSession& session, ImapStore& store, std::span<const BodyRequest> requests,
                                     const Uuid& account_id);
// Bodies of the newest header-only messages in the window; with the number
// of ids that were asked for but could not be fetched.
struct BackfillBatch {
  std::vector<Message> messages;
  std::size_t missed = 0;
};
Result<BackfillBatch> backfill_batch(ImapSession& session, ImapStore& store, std::size_t limit,
                                     const std::optional<std::string>& cutoff, const Uuid& account_id);

}  // namespace vandorelle::providers::imap::backend
