// Folder state and UID bookkeeping of the incremental sync.

#include "providers/imap/store/bodies.hpp"
#include "providers/imap/store/fts.hpp"
#include "providers/imap/store/imap_store.hpp"

namespace vandorelle::providers::imap::store {

Result<std::optional<FolderState>> ImapStore::folder_state(std::string_view folder) {
  auto stmt = db_.prepare("SELECT uidvalidity, uidnext, highestmodseq FROM folders WHERE folder = ?1", {folder});
  if (!stmt) return std::unexpected(db_err(stmt.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(db_err(row.error()));
  // A folder without a stored state is not an error but an empty optional, distinct from a state
  // of zeros.
  if (!*row) return std::optional<FolderState>{};
  // Narrowed without a range check, as the values were written from 32 bits.
  return FolderState{static_cast<std::uint32_t>(stmt->column_int64(0)),
                     static_cast<std::uint32_t>(stmt->column_int64(1)),
                     static_cast<std::uint64_t>(stmt->column_int64(2))};
}

namespace {

constexpr std::string_view kSetStateSql =
    "INSERT OR REPLACE INTO folders\n"
    "                 (folder, uidvalidity, uidnext, highestmodseq, is_trash)\n"
    "                 VALUES (?1, ?2, ?3, ?4, ?5)";

}  // namespace

// A sync that found nothing new ends with the state the folder already has:
// the row is left as it is, so that the file's version says nothing changed.
Status ImapStore::set_folder_state(std::string_view folder, const FolderState& state, bool is_trash) {
  // The lock is taken before the comparison and held through the write, so no other writer using
  // it can change the row between the two.
  std::unique_lock lock(shared_->write);
  auto held = holds_folder_state(folder, state, is_trash);
  if (!held) return std::unexpected(held.error());
  if (*held) return {};
  // Counted before the write starts, since cached index lengths are valid only until a write has
  // begun. The unchanged case returned earlier and leaves the count alone.
  shared_->writes.fetch_add(1);
  return write_folder_state(folder, state, is_trash);
}

// True only if every stored value matches, the trash mark included, so a folder that merely
// changes that mark is still written. highestmodseq is cast to signed here just as in
// write_folder_state, so values above the signed range compare equal too; folder_state casts them
// back.
Result<bool> ImapStore::holds_folder_state(std::string_view folder, const FolderState& state, bool is_trash) {
  auto rows = sqlite::integer_column(db_,
                                     "SELECT count(*) FROM folders WHERE folder = ?1 AND uidvalidity = ?2"
                                     " AND uidnext = ?3 AND highestmodseq = ?4 AND is_trash = ?5",
                                     {folder, std::int64_t{state.uidvalidity}, std::int64_t{state.uidnext},
                                      static_cast<std::int64_t>(state.highestmodseq), std::int64_t{is_trash}});
  if (!rows) return std::unexpected(db_err(rows.error()));
  // count(*) gives a row even for an unknown folder, so at(0) exists and is 0 then.
  return rows->at(0) > 0;
}

// Takes no lock and counts no write itself; set_folder_state does both before calling, and any
// other caller has to see to them.
Status ImapStore::write_folder_state(std::string_view folder, const FolderState& state, bool is_trash) {
  return kept_run(kSetStateSql, {folder, std::int64_t{state.uidvalidity}, std::int64_t{state.uidnext},
                                  static_cast<std::int64_t>(state.highestmodseq), std::int64_t{is_trash}});
}

Result<std::vector<std::string>> ImapStore::folder_names() {
  auto names = sqlite::text_column(db_, "SELECT folder FROM folders", {});
  if (!names) return std::unexpected(db_err(names.error()));
  return std::move(*names);
}

Result<std::vector<std::uint32_t>> ImapStore::existing_uids(std::string_view folder) {
  auto uids = sqlite::integer_column(db_, "SELECT uid FROM messages WHERE folder = ?1 ORDER BY uid", {folder});
  if (!uids) return std::unexpected(db_err(uids.error()));
  // UIDs are 32-bit in IMAP, so narrowing the 64-bit column values loses nothing.
  return std::vector<std::uint32_t>(uids->begin(), uids->end());
}

// Gives each cached UID with its seen mark in ascending UID order, the same pair form that
// apply_flags takes.
Result<std::vector<std::pair<std::uint32_t, bool>>> ImapStore::cached_flags(std::string_view folder) {
  auto stmt = db_.prepare("SELECT uid, seen FROM messages WHERE folder = ?1 ORDER BY uid", {folder});
  if (!stmt) return std::unexpected(db_err(stmt.error()));
  std::vector<std::pair<std::uint32_t, bool>> flags;
  auto status = sqlite::for_each_row(*stmt, [&](const sqlite::Statement& row) {
    flags.emplace_back(static_cast<std::uint32_t>(row.column_int64(0)), row.column_int64(1) != 0);
  });
  if (!status) return std::unexpected(db_err(status.error()));
  return flags;
}

Status ImapStore::apply_flags(std::string_view folder, std::span<const std::pair<std::uint32_t, bool>> flags) {
  return write_transaction([&]() -> Status {
    // The last condition keeps rows that already have the wanted mark from being written again. A
    // UID with no row in the folder matches nothing and is passed over without an error.
    auto update = db_.prepare("UPDATE messages SET seen = ?3 WHERE folder = ?1 AND uid = ?2 AND seen <> ?3");
    if (!update) return std::unexpected(db_err(update.error()));
    for (const auto& [uid, seen] : flags) {
      update->reset();
      auto ok = update->bind_all({folder, std::int64_t{uid}, std::int64_t{seen}});
      if (ok) ok = update->run();
      if (!ok) return std::unexpected(db_err(ok.error()));
    }
    return {};
  });
}

Status ImapStore::delete_uids(std::string_view folder, std::span<const std::uint32_t> uids) {
  return write_transaction([&]() -> Status {
    auto remove = db_.prepare("DELETE FROM messages WHERE folder = ?1 AND uid = ?2");
    if (!remove) return std::unexpected(db_err(remove.error()));
    // Prepared once, like the DELETE above, and reused for each UID in the loop.
    auto remover = RowEntryRemover::prepare(db_);
    if (!remover) return std::unexpected(remover.error());
    for (std::uint32_t uid : uids) {
      // The index entry goes before its row: the remover is given only folder and UID, so the row
      // should still be there to be found by them.
      if (auto ok = remover->remove(folder, uid); !ok) return ok;
      remove->reset();
      auto ok = remove->bind_all({folder, std::int64_t{uid}});
      if (ok) ok = remove->run();
      if (!ok) return std::unexpected(db_err(ok.error()));
    }
    // Runs once after the loop, when the remaining rows show which bytes still have an owner. A
    // message that also sits in another folder keeps its shared bytes.
    return prune_orphan_attachments(db_);
  });
}

Status ImapStore::drop_folder(std::string_view folder) {
  return write_transaction([&]() -> Status {
    // Index entries are selected through the message rows, so they have to go before the DELETE
    // below; afterwards the condition would match nothing and the entries would stay behind.
    if (auto ok = fts_apply_where(db_, "folder = ?1", {folder}, true); !ok) return ok;
    for (std::string_view sql : {"DELETE FROM messages WHERE folder = ?1", "DELETE FROM folders WHERE folder = ?1"}) {
      if (auto ok = db_.execute(sql, {folder}); !ok) return std::unexpected(db_err(ok.error()));
    }
    return prune_orphan_attachments(db_);
  });
}

Status ImapStore::rename_folder(std::string_view from, std::string_view to) {
  return write_transaction([&]() -> Status {
    // The folder name is stored in several places, and all change in one transaction.
    // display_folder is matched on its own, because a row's display folder can differ from the
    // folder it lies in. Row-owned attachment bytes must follow their row, or the next prune would
    // find no row for the old name and delete them; shared bytes, with UID 0, carry no folder and
    // are left out.
    for (std::string_view sql : {"UPDATE folders SET folder = ?2 WHERE folder = ?1",
                                 "UPDATE messages SET folder = ?2 WHERE folder = ?1",
                                 "UPDATE messages SET display_folder = ?2 WHERE display_folder = ?1",
                                 "UPDATE attachments SET folder = ?2 WHERE folder = ?1 AND uid <> 0"}) {
      if (auto ok = db_.execute(sql, {from, to}); !ok) return std::unexpected(db_err(ok.error()));
    }
    return {};
  });
}

}  // namespace vandorelle::providers::imap::store
