/*
 * Carries out each mail operation by opening what it needs, a store, a session or both, for the
 * length of one call and passing the work to the sync or backend functions. Cached reads, search
 * and pruning use the store alone and so need no connection. Sending a copy to Sent, listing and
 * creating folders use the session alone. Syncing and changes to messages or existing folders use
 * both, and a message's folder is taken directly as the server folder name.
 */
#include "providers/imap/imap_provider.hpp"

#include "providers/imap/operation.hpp"
#include "providers/imap/sync.hpp"

namespace vandorelle::providers::imap {

using backend::ImapSession;
using backend::ImapStore;

Result<std::vector<Message>> ImapProvider::load_messages(const Account& account) {
  // Passing no known value means the caller holds nothing to compare with; messages_of then
  // reduces the result to its messages.
  return core::provider::messages_of(reload_messages(account, std::nullopt));
}

Result<core::provider::Reloaded> ImapProvider::reload_messages(const Account& account,
                                                               std::optional<std::uint64_t> known) {
  return with_store_and_session(backend_, [&](ImapSession& session, ImapStore& store) {
    // The session and store stay open across both the sync and the reload, so the reload reads the
    // store the sync has just written.
    return sync::sync_account_and_reload(session, store, account.id, backend_.progress, known);
  });
}

// Shows what earlier syncs left in the cache, without contacting the server.
Result<std::vector<Message>> ImapProvider::load_cached_messages(const Account& account) {
  return core::provider::messages_of(reload_cached_messages(account));
}

Result<core::provider::Reloaded> ImapProvider::reload_cached_messages(const Account& account) {
  // What the list shows: the chat reads the bodies it shows from the store.
  return with_store(backend_, [&](ImapStore& store) { return sync::headers_unless_unchanged(store, account.id, std::nullopt); });
}

Result<std::vector<Message>> ImapProvider::search_messages(const Account& account, const std::string& query) {
  // Searches the cache only, so mail that has not been synced yet is not found.
  return with_store(backend_, [&](ImapStore& store) { return store.search_messages(account.id, query); });
}

Status ImapProvider::move_message(const Message& message, const std::string& destination) {
  return with_store_and_session(backend_, [&](ImapSession& session, ImapStore& store) {
    // No translation is needed here, as it is for Gmail: message.folder is used as the source as
    // it stands.
    return backend::relocate(session, store, message.folder, message.id, destination);
  });
}

Status ImapProvider::trash_message(const Message& message) {
  // The lambda names its return type because it returns both std::unexpected and Status, from
  // which no single type could be deduced.
  return with_store_and_session(backend_, [&](ImapSession& session, ImapStore& store) -> Status {
    // Resolved before anything is moved, so an account without a usable trash folder gets the
    // error and the message stays where it is.
    auto trash = backend::resolve_folder(session, client::FolderKind::Trash);
    if (!trash) return std::unexpected(trash.error());
    return backend::relocate(session, store, message.folder, message.id, *trash);
  });
}

Status ImapProvider::delete_message(const Message& message) {
  return with_store_and_session(backend_, [&](ImapSession& session, ImapStore& store) {
    // Deletes from the folder the message is in, with no detour through the trash.
    return backend::delete_from(session, store, message.folder, message.id);
  });
}

Status ImapProvider::set_seen(const Message& message, bool seen) {
  return with_store_and_session(backend_, [&](ImapSession& session, ImapStore& store) {
    return backend::set_seen(session, store, message.folder, message.id, seen);
  });
}

Result<std::vector<std::uint8_t>> ImapProvider::attachment_bytes(const Message& message, std::size_t index) {
  // The backend is called directly here and in the next two methods, without a store or session
  // being opened first.
  return backend_.attachment_bytes(message, index);
}

Result<std::vector<Message>> ImapProvider::ensure_bodies(const std::vector<Message>& messages) {
  return backend_.ensure_bodies(messages);
}

Result<std::pair<std::vector<Message>, bool>> ImapProvider::backfill_bodies(std::size_t limit,
                                                                             std::optional<std::string> since) {
  return backend_.backfill_bodies(limit, since);
}

Result<std::size_t> ImapProvider::prune_bodies(const std::string& cutoff) {
  // Works on stored bodies only; no session is opened, so the server's copies are not touched.
  return with_store(backend_, [&](ImapStore& store) -> Result<std::size_t> {
    auto freed = store.free_bodies_before(cutoff);
    if (!freed) return std::unexpected(freed.error());
    return static_cast<std::size_t>(*freed);
  });
}

Status ImapProvider::append_to_sent(const std::vector<std::uint8_t>& raw) {
  return with_session(backend_, [&](ImapSession& session) -> Status {
    // Finds the Sent folder by kind, so its name on the server does not matter. The cache is not
    // written here.
    auto sent = backend::resolve_folder(session, client::FolderKind::Sent);
    if (!sent) return std::unexpected(sent.error());
    return session.append(*sent, raw, true);
  });
}

Result<std::vector<std::string>> ImapProvider::list_folders() {
  return with_session(backend_, [](ImapSession& session) { return backend::list_folder_names(session); });
}

Result<core::provider::FolderListing> ImapProvider::list_folder_listing() {
  return with_session(backend_, [](ImapSession& session) { return backend::folder_listing(session); });
}

Status ImapProvider::create_folder(const std::string& name) {
  // Needs no store, whereas renaming and deleting take one as well because the cache may already
  // hold the folder.
  return with_session(backend_, [&](ImapSession& session) { return backend::create_folder(session, name); });
}

Status ImapProvider::rename_folder(const std::string& from, const std::string& to) {
  return with_store_and_session(backend_, [&](ImapSession& session, ImapStore& store) {
    return backend::rename_folder(session, store, from, to);
  });
}

Status ImapProvider::delete_folder(const std::string& name) {
  return with_store_and_session(backend_, [&](ImapSession& session, ImapStore& store) {
    return backend::delete_folder(session, store, name);
  });
}

}  // namespace vandorelle::providers::imap
