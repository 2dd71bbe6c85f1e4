#pragma once
// One account's local mail cache: a SQLite file with folder state, message
// rows, attachment bytes and a full-text index. A provider operation opens a
// store, uses it on one thread and drops it; nothing is kept between
// operations but what the stores of one file share (shared_file.hpp). Every
// failure is a ProviderError ("imap store: …").

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model.hpp"
#include "core/provider.hpp"
#include "core/uuid.hpp"
#include "providers/imap/store/folder_state.hpp"
#include "providers/imap/store/row_texts.hpp"
#include "providers/imap/store/sqlite.hpp"
#include "providers/imap/store/shared_file.hpp"

namespace vandorelle::providers::imap::store {

using core::Uuid;
using core::model::Message;
using core::provider::ProviderError;
using core::provider::Result;
using core::provider::Status;
using Bytes = std::vector<std::uint8_t>;
using UidMessage = std::pair<std::uint32_t, Message>;

inline constexpr std::int64_t kSchemaVersion = 10;
inline constexpr int kBusyTimeoutMs = 5000;
inline constexpr std::string_view kLogTarget = "vandorelle_providers::imap::store";

// "imap store: <text>" as ProviderError::Other.
ProviderError db_err(std::string_view text);
ProviderError db_err(const sqlite::DbError& error);

class LogCopier;

class ImapStore {
 public:
  // The file of `account_id` under $VANDORELLE_DATA_DIR (read at every call;
  // set but empty means the working directory) or the per-user cache folder.
  static std::optional<ImapStore> for_account(const Uuid& account_id);
  // Creates the missing folders, opens, and rebuilds a damaged file once.
  static std::optional<ImapStore> open_resolved(const std::filesystem::path& path);
  // Opens and brings the schema to the current version; no recovery.
  static sqlite::DbResult<ImapStore> open(const std::filesystem::path& path);

  // ---- message rows ----
  // Writes each (UID, message) as the row (folder, UID), replacing any row
  // there, with its index entry; all or nothing.
  Status upsert_rows(std::string_view folder, std::span<const UidMessage> rows, bool body_fetched);
  // Writes header-only rows and the folder's state in one transaction, so a
  // sync killed part-way resumes after its last written rows and a state
  // never outlives the rows it vouches for.
  Status upsert_rows_with_state(std::string_view folder, std::span<const UidMessage> rows,
                                const FolderState& state, bool is_trash);
  // The same for rows whose texts were computed beforehand.
  Status upsert_prepared_with_state(std::string_view folder, std::span<const PreparedRow> rows,
                                    const FolderState& state, bool is_trash);
  // Every cached row as one mail message owned by `account_id`, in no order.
  // A row that does not decode is left out and logged.
  Result<std::vector<Message>> all_messages(const Uuid& account_id);
  // The same rows without their bodies, for the conversation list: body_text
  // holds the start of the plain-text body, body_html is none and
  // body_deferred is set.
  Result<std::vector<Message>> message_headers(const Uuid& account_id);
  Result<std::int64_t> message_count();
  // A number that changes whenever another connection commits a change to
  // the file (this connection's own commits leave it as it is).
  Result<std::int64_t> data_version();
  // The file's version (SharedFile::version): rows read after taking it hold
  // at least what it vouches for, and it is the same later only when nothing
  // was written meanwhile.
  std::optional<std::uint64_t> version() { return shared_->version(); }
  // Runs a SELECT whose result columns are kMessageColumns.
  Result<std::vector<Message>> select_messages(std::string_view sql, std::span<const std::string> params,
                                               const Uuid& account_id);

  // ---- folder state and UIDs ----
  Result<std::optional<FolderState>> folder_state(std::string_view folder);
  Status set_folder_state(std::string_view folder, const FolderState& state, bool is_trash);
  Result<std::vector<std::string>> folder_names();
  Result<std::vector<std::uint32_t>> existing_uids(std::string_view folder);
  // The (UID, seen) pairs of the folder's rows, in ascending UID order.
  Result<std::vector<std::pair<std::uint32_t, bool>>> cached_flags(std::string_view folder);
  Status apply_flags(std::string_view folder, std::span<const std::pair<std::uint32_t, bool>> flags);
  Status delete_uids(std::string_view folder, std::span<const std::uint32_t> uids);
  Status drop_folder(std::string_view folder);
  Status rename_folder(std::string_view from, std::string_view to);

  // ---- bodies and attachments ----
  using StoredRow = core::model::StoredRow;
  using StoredBody = std::pair<std::string, std::optional<std::string>>;  // plain text, HTML
  Result<bool> needs_body(std::string_view id);
  // Whether the row still awaits its body. The id is checked too, so that a
  // row named by a list read before its folder was synced again is not
  // taken for the message that now has its UID.
  Result<bool> needs_body(const StoredRow& row, std::string_view id);
  // The bodies of the row when it holds them (and still holds `id`).
  Result<std::optional<StoredBody>> stored_body(const StoredRow& row, std::string_view id);
  // Header-only ids, newest first; with a cutoff only those dated at or
  // after it (compared as instants).
  Result<std::vector<std::string>> bodyless_ids(std::int64_t limit, const std::optional<std::string>& cutoff);
  Result<std::uint64_t> bodyless_count(const std::optional<std::string>& cutoff);
  // Stores the fetched body on every row of `id` (the copies of one message
  // in several folders) and, when `payloads` is not empty, replaces the
  // attachment bytes its rows share, in one transaction.
  Status mark_body_fetched(std::string_view id, const Message& message, std::span<const Bytes> payloads = {});
  // The same for the one row (folder, uid) the body was fetched from, whose
  // id is `id`, with the bytes kept as that row's own: for an id that
  // different messages may share.
  Status mark_body_fetched(std::string_view folder, std::uint32_t uid, std::string_view id, const Message& message,
                           std::span<const Bytes> payloads = {});
  // Replaces the attachment bytes every row of `id` shares.
  Status set_attachments(std::string_view id, std::span<const Bytes> payloads);
  // The bytes of attachment `index` of the message `id` read from `row`: the
  // row's own (kept for a body fetched for that row alone), else those the
  // id's rows share; without a row, any of the id's.
  Result<Bytes> attachment_bytes(std::string_view id, std::size_t index,
                                 const std::optional<StoredRow>& row = std::nullopt);
  // Returns the bodies dated before the cutoff to header-only; the number of
  // message ids freed.
  Result<std::uint64_t> free_bodies_before(const std::string& cutoff);

  // ---- lookup and seen flag ----
  Result<bool> contains_message_id(std::string_view id);
  // A row of the id (folder, UID), one awaiting its body first.
  Result<std::optional<StoredRow>> locate(std::string_view id);
  // Every row of the id (folder, UID) that awaits its body.
  Result<std::vector<StoredRow>> header_only_rows(std::string_view id);
  Result<std::optional<std::uint32_t>> uid_for(std::string_view folder, std::string_view id);
  Status set_seen(std::string_view id, bool seen);

  // ---- search ----
  // Messages matching the user's search text, best first; with a limit only
  // that many of the best.
  Result<std::vector<Message>> search_messages(const Uuid& account_id, std::string_view text,
                                               std::optional<std::size_t> limit = std::nullopt);
  // The distinct ids of the same hits, unranked, without reading the rows.
  Result<std::vector<std::string>> matching_ids(std::string_view text);

  // ---- bursts of commits ----
  // While the copier lives (and the store with it), this connection leaves
  // copying its write-ahead log into the file to the copier's thread.
  // Nothing where the file is not in WAL mode or a second connection cannot
  // be had.
  std::unique_ptr<LogCopier> copy_log_in_background();

 private:
  ImapStore(sqlite::Connection db, std::shared_ptr<SharedFile> shared)
      : db_(std::move(db)), shared_(std::move(shared)) {}

  class RowWriter;
  struct FreshStatements;

  static sqlite::DbResult<ImapStore> open_with(const std::filesystem::path& path, bool lock_held);
  static std::optional<ImapStore> rebuild(const std::filesystem::path& path, const sqlite::DbError& cause);

  // Runs `body` inside one immediate transaction while holding the file's
  // write mutex; commits when it succeeds, else rolls back.
  Status write_transaction(const std::function<Status()>& body);
  // Records a fetched body: `update` writes the body columns given the
  // attachment list's JSON and the HTML value; then the attachment bytes, as
  // the row's own or, without a row, as shared by the id's rows.
  Status write_body(std::string_view id, const std::optional<StoredRow>& row, const Message& message,
                    std::span<const Bytes> payloads,
                    const std::function<Status(std::string_view, const sqlite::Value&)>& update);
  // Holds the write mutex around one writing statement run outside a
  // transaction.
  Status write_statement(std::string_view sql, std::initializer_list<sqlite::Value> params);
  // The bare writes, for callers that hold the write mutex.
  Status write_rows(std::string_view folder, std::span<const UidMessage> rows, bool body_fetched);
  // Rows whose UIDs rise above every cached one of the folder.
  Status write_fresh_rows(std::string_view folder, std::span<const PreparedRow> rows);
  Result<FreshStatements*> fresh_statements(std::size_t rows);
  Status write_folder_state(std::string_view folder, const FolderState& state, bool is_trash);
  // Statements a sync runs at every chunk, prepared once per store: the
  // first column of the statement's first row, or running it for nothing.
  Result<std::int64_t> kept_integer(std::string_view sql, std::initializer_list<sqlite::Value> params);
  Status kept_run(std::string_view sql, std::initializer_list<sqlite::Value> params);
  Result<bool> holds_folder_state(std::string_view folder, const FolderState& state, bool is_trash);
  // Appends the decoded rows of a SELECT of kMessageColumns to `messages`.
  Status read_messages(std::string_view sql, std::span<const std::string> params, const Uuid& account_id,
                       std::vector<Message>& messages);
  // Every row read with the result columns `columns`.
  Result<std::vector<Message>> every_row(std::string_view columns, const Uuid& account_id);

  // Reads the index's entry lengths again when a write began since they were
  // read; left stale (and so unused) when they cannot be read.
  void refresh_doc_sizes();
  Result<std::vector<std::int64_t>> ranked_rowids(std::string_view expr, std::int64_t most);
  Result<std::vector<Message>> rows_by_rowid(std::span<const std::int64_t> rowids, const Uuid& account_id);

  sqlite::Connection db_;
  std::shared_ptr<SharedFile> shared_;
  // After db_, so that their statements are finalized before the connection.
  std::shared_ptr<FreshStatements> fresh_;
  sqlite::StatementCache kept_;
};

}  // namespace vandorelle::providers::imap::store
