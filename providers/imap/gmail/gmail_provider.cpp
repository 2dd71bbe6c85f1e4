/*
 * Maps between the names messages carry in the cache and the folders the server really has. A sync
 * lists the server folders once, drops cached ones that are gone, then passes each remaining role
 * or label folder to the shared sync_folder_with under its display name. Changes go the other way:
 * physical_folder turns a message's display folder back into a server folder, and the backend
 * helpers act on that. Both directions read the same Role constants. Every public operation opens
 * its own store or session through the helpers of operation.hpp and returns the first error it
 * meets.
 */
#include "providers/imap/gmail/gmail_provider.hpp"

#include <algorithm>

#include "providers/imap/operation.hpp"
#include "providers/imap/sync.hpp"

namespace vandorelle::providers::imap::gmail {
namespace {

using client::FolderKind;

// The trailing slash is part of the match: "[Gmail]/Drafts" is under the prefix, a folder named
// just "[Gmail]" is not.
constexpr std::string_view kGmailPrefix = "[Gmail]/";
constexpr std::string_view kGoogleMailPrefix = "[Google Mail]/";

bool under_system_prefix(std::string_view name) {
  return name.starts_with(kGmailPrefix) || name.starts_with(kGoogleMailPrefix);
}

// Used in both directions: sync_role goes from kind to the listed folder, physical_folder from
// display back to kind. Changing a display name therefore also changes which cached messages can
// be traced to their server folder.
struct Role {
  const char* display;
  FolderKind kind;
  bool is_trash;
  bool dedupe;
};
constexpr Role kSent{"Sent", FolderKind::Sent, false, false};
constexpr Role kTrash{"Trash", FolderKind::Trash, true, false};
constexpr Role kInbox{"INBOX", FolderKind::Inbox, false, true};
// The all-mail folder is shown as "Archive"; like INBOX and the labels, and unlike Sent and Trash,
// it is synced with dedupe on.
constexpr Role kArchive{"Archive", FolderKind::All, false, true};

// Syncs the first listed folder of the role's kind; false when there is none.
core::provider::Result<bool> sync_role(client::ImapSession& session, store::ImapStore& store,
                                       const std::vector<client::FolderInfo>& listed, const Role& role,
                                       const core::Uuid& account_id,
                                       const core::sync_progress::SyncProgress& progress) {
  // Matches on the kind rather than the name, so a role folder is found whatever the server calls
  // it. If several share a kind, the first listed is used.
  auto it = std::find_if(listed.begin(), listed.end(), [&](const auto& f) { return f.kind == role.kind; });
  if (it == listed.end()) return false;
  // Two names are in play: the display name goes into the options, while it->name is the server
  // folder being synced.
  imap::sync::SyncOptions options{std::string(role.display), role.is_trash, role.dedupe};
  if (auto st = imap::sync::sync_folder_with(session, store, it->name, options, account_id, progress); !st) {
    return std::unexpected(st.error());
  }
  return true;
}

// Compares server names exactly, so a folder renamed on the server counts as vanished under its
// old name. The first failing drop ends the loop, leaving the remaining folders for a later run.
Status drop_vanished_folders(store::ImapStore& store, const std::vector<client::FolderInfo>& listed) {
  auto cached = store.folder_names();
  if (!cached) return std::unexpected(cached.error());
  for (const auto& name : *cached) {
    bool still_listed = std::any_of(listed.begin(), listed.end(), [&](const auto& f) { return f.name == name; });
    if (still_listed) continue;
    if (auto st = store.drop_folder(name); !st) return st;
  }
  return {};
}

}  // namespace

bool is_label_folder(const client::FolderInfo& folder) {
  if (folder.kind != FolderKind::Other || under_system_prefix(folder.name)) return false;
  // A folder of ordinary kind bearing one of these names is left out, because its messages would
  // share a display folder with the role's. The comparison is case-sensitive: "sent" still counts
  // as a label.
  for (std::string_view role : {"Sent", "INBOX", "Trash", "Archive"}) {
    if (folder.name == role) return false;
  }
  return true;
}

Result<std::string> physical_folder(client::ImapSession& session, const Message& message) {
  // Checked before the folder name, so a trashed message resolves to the trash even if its folder
  // still says "INBOX" or a label.
  if (message.is_trashed) return backend::resolve_folder(session, FolderKind::Trash);
  for (const Role* role : {&kSent, &kInbox, &kArchive}) {
    // For example "Archive" matches kArchive, whose kind All is then resolved to the server's
    // all-mail folder; a label such as "Work" matches nothing and is returned unchanged, without
    // using the session.
    if (message.folder == role->display) return backend::resolve_folder(session, role->kind);
  }
  return message.folder;
}

Status sync::sync_gmail(client::ImapSession& session, store::ImapStore& store, const core::Uuid& account_id,
                        const core::sync_progress::SyncProgress& progress) {
  auto listed = session.list_folders();
  // Returning here on a failed listing matters: the next step treats whatever is not listed as
  // gone.
  if (!listed) return std::unexpected(listed.error());
  if (auto st = drop_vanished_folders(store, *listed); !st) return st;
  bool synced = false;
  for (const Role* role : {&kSent, &kTrash}) {
    auto did = sync_role(session, store, *listed, *role, account_id, progress);
    if (!did) return std::unexpected(did.error());
    synced = synced || *did;
  }
  std::vector<std::string> labels;
  for (const auto& f : *listed) {
    if (is_label_folder(f)) labels.push_back(f.name);
  }
  // Labels run before INBOX and Archive, so a message found in several of them is met first under
  // a label. Sorting makes that label independent of the server's listing order; bytes are
  // compared, so "Work" comes before "bills".
  std::sort(labels.begin(), labels.end());
  for (const auto& label : labels) {
    imap::sync::SyncOptions options{label, false, true};
    if (auto st = imap::sync::sync_folder_with(session, store, label, options, account_id, progress); !st) return st;
    synced = true;
  }
  for (const Role* role : {&kInbox, &kArchive}) {
    auto did = sync_role(session, store, *listed, *role, account_id, progress);
    if (!did) return std::unexpected(did.error());
    synced = synced || *did;
  }
  // A single missing role is tolerated, since sync_role just reports false; only a run that found
  // neither a role folder nor a label fails here.
  if (!synced) return std::unexpected(core::provider::ProviderError::other("no syncable folder on the Gmail server"));
  return {};
}

Result<std::vector<Message>> GmailProvider::load_messages(const Account& account) {
  return core::provider::messages_of(reload_messages(account, std::nullopt));
}

Result<core::provider::Reloaded> GmailProvider::reload_messages(const Account& account,
                                                                std::optional<std::uint64_t> known) {
  return with_store_and_session(
      backend(), [&](client::ImapSession& session, store::ImapStore& store) -> Result<core::provider::Reloaded> {
        // The sync must come first: the headers are then read from the same store, so the answer
        // to known reflects what this run wrote.
        if (auto synced = sync::sync_gmail(session, store, account.id, backend().progress); !synced) {
          return std::unexpected(synced.error());
        }
        return imap::sync::headers_unless_unchanged(store, account.id, known);
      });
}

Result<std::vector<std::string>> GmailProvider::list_folders() {
  auto listing = list_folder_listing();
  if (!listing) return std::unexpected(listing.error());
  return std::move(listing->names);
}

Result<core::provider::FolderListing> GmailProvider::list_folder_listing() {
  return with_session(backend(), [](client::ImapSession& session) -> Result<core::provider::FolderListing> {
    auto listing = backend::folder_listing(session);
    if (!listing) return listing;
    // Filters the names only; the listing's other fields are kept apart from all_mail below.
    std::erase_if(listing->names, [](const std::string& n) { return under_system_prefix(n); });
    // The all-mail folder's messages carry the role's name.
    if (!listing->all_mail.empty()) listing->all_mail = {kArchive.display};
    return listing;
  });
}

// Only the source is translated; the destination is passed on as the server folder name it is
// given as.
Status GmailProvider::move_message(const Message& message, const std::string& destination) {
  return with_store_and_session(backend(), [&](client::ImapSession& session, store::ImapStore& store) -> Status {
    auto source = physical_folder(session, message);
    if (!source) return std::unexpected(source.error());
    return backend::relocate(session, store, *source, message.id, destination);
  });
}

Status GmailProvider::trash_message(const Message& message) {
  return with_store_and_session(backend(), [&](client::ImapSession& session, store::ImapStore& store) -> Status {
    auto source = physical_folder(session, message);
    if (!source) return std::unexpected(source.error());
    auto trash = backend::resolve_folder(session, FolderKind::Trash);
    if (!trash) return std::unexpected(trash.error());
    return backend::relocate(session, store, *source, message.id, *trash);
  });
}

Status GmailProvider::delete_message(const Message& message) {
  // Permanent deletion acts on the copy in the trash only.
  return with_store_and_session(backend(), [&](client::ImapSession& session, store::ImapStore& store) -> Status {
    // The message's own folder is not consulted, unlike in the other changes.
    auto trash = backend::resolve_folder(session, FolderKind::Trash);
    if (!trash) return std::unexpected(trash.error());
    return backend::delete_from(session, store, *trash, message.id);
  });
}

Status GmailProvider::set_seen(const Message& message, bool seen) {
  return with_store_and_session(backend(), [&](client::ImapSession& session, store::ImapStore& store) -> Status {
    auto folder = physical_folder(session, message);
    if (!folder) return std::unexpected(folder.error());
    // The backend gets the resolved server folder, not the display name in message.folder.
    return backend::set_seen(session, store, *folder, message.id, seen);
  });
}

}  // namespace vandorelle::providers::imap::gmail
