#include "providers/imap/backend.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <span>

#include "providers/imap/store/location.hpp"
#include "providers/parse.hpp"

namespace vandorelle::providers::imap::backend {
namespace {

using core::provider::ProviderError;

ProviderError other(std::string text) { return ProviderError::other(std::move(text)); }

Result<std::vector<client::FolderInfo>> listed(ImapSession& session) { return session.list_folders(); }

Result<std::uint32_t> uid_or_not_found(ImapStore& store, std::string_view folder, std::string_view id) {
  auto uid = store.uid_for(folder, id);
  if (!uid) return std::unexpected(uid.error());
  if (!*uid) return std::unexpected(ProviderError::message_not_found(std::string(id)));
  return **uid;
}

std::span<const std::uint8_t> bytes_of(const std::string& raw) {
  return {reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()};
}

// Parses a fetched body and records it (body, attachment list and bytes in
// one store transaction); nothing when the bytes do not parse.
Result<std::optional<Message>> store_body(ImapStore& store, const client::FetchedMessage& fetched,
                                          std::string_view id, const std::string& folder, const Uuid& account_id) {
  auto parsed = parse::parse_message_full(bytes_of(fetched.raw), account_id, folder, false);
  if (!parsed) return std::optional<Message>();
  // Without a Message-ID the id hashes the fetched bytes, and the header-only
  // fetch that made the row hashed fewer: the body belongs to the row's id.
  parsed->message.id = std::string(id);
  // A Message-ID names one message, so its copies in other folders take the
  // body too; a hashed id may name different messages with identical
  // headers, so only the row fetched takes it.
  auto st = parse::is_hash_identity(id)
                ? store.mark_body_fetched(folder, fetched.uid, id, parsed->message, parsed->payloads)
                : store.mark_body_fetched(id, parsed->message, parsed->payloads);
  if (!st) return std::unexpected(st.error());
  parsed->message.row = StoredRow{folder, fetched.uid};
  return std::optional<Message>(std::move(parsed->message));
}

}  // namespace

Result<ImapStore> ImapBackend::open_store() const {
  std::optional<ImapStore> opened;
  if (!store_dir) {
    opened = ImapStore::for_account(account_id);
  } else if (auto path = store::db_path(account_id, *store_dir)) {
    opened = ImapStore::open_resolved(*path);
  }
  if (!opened) return std::unexpected(other("could not open the local IMAP store"));
  return std::move(*opened);
}

Result<SessionPtr> ImapBackend::connect() const {
  auto secret = (*credentials)();
  if (!secret) return std::unexpected(secret.error());
  return client::connect(imap, *secret);
}

Result<std::string> resolve_folder(ImapSession& session, FolderKind kind) {
  auto folders = listed(session);
  if (!folders) return std::unexpected(folders.error());
  for (const auto& f : *folders) {
    if (f.kind == kind) return f.name;
  }
  return std::unexpected(other(fmt::format("no {} folder on the server", client::to_string(kind))));
}

Status guard_ordinary_folder(ImapSession& session, std::string_view name) {
  auto folders = listed(session);
  if (!folders) return std::unexpected(folders.error());
  auto it = std::find_if(folders->begin(), folders->end(), [&](const auto& f) { return f.name == name; });
  if (it == folders->end()) return std::unexpected(other(fmt::format("no such folder: {}", name)));
  if (it->kind != FolderKind::Other) {
    return std::unexpected(other(fmt::format("refusing to modify special-use folder: {}", name)));
  }
  return {};
}

Status relocate(ImapSession& session, ImapStore& store, std::string_view source, std::string_view id,
                std::string_view target) {
  auto uid = uid_or_not_found(store, source, id);
  if (!uid) return std::unexpected(uid.error());
  if (auto st = session.uid_move(source, *uid, target); !st) return st;
  const std::uint32_t one[] = {*uid};
  return store.delete_uids(source, one);
}

Status delete_from(ImapSession& session, ImapStore& store, std::string_view folder, std::string_view id) {
  auto uid = uid_or_not_found(store, folder, id);
  if (!uid) return std::unexpected(uid.error());
  if (auto st = session.uid_delete(folder, *uid); !st) return st;
  const std::uint32_t one[] = {*uid};
  return store.delete_uids(folder, one);
}

Status set_seen(ImapSession& session, ImapStore& store, std::string_view folder, std::string_view id, bool seen) {
  auto uid = uid_or_not_found(store, folder, id);
  if (!uid) return std::unexpected(uid.error());
  if (auto st = session.uid_store_seen(folder, *uid, seen); !st) return st;
  return store.set_seen(id, seen);
}

std::string translate_delimiter(std::string_view path, std::optional<char32_t> delimiter) {
  if (!delimiter || *delimiter == U'/') return std::string(path);
  std::string utf8;
  char32_t c = *delimiter;
  if (c < 0x80) {
    utf8 = std::string(1, static_cast<char>(c));
  } else if (c < 0x800) {
    utf8 = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  } else if (c < 0x10000) {
    utf8 = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
  } else {
    utf8 = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
  }
  std::string out;
  for (char ch : path) {
    if (ch == '/') out += utf8;
    else out.push_back(ch);
  }
  return out;
}

Result<core::provider::FolderListing> folder_listing(ImapSession& session) {
  auto folders = listed(session);
  if (!folders) return std::unexpected(folders.error());
  core::provider::FolderListing listing;
  for (const auto& f : *folders) {
    if (f.kind == FolderKind::Inbox || f.kind == FolderKind::Other) listing.names.push_back(f.name);
    if (f.kind == FolderKind::All) listing.all_mail.push_back(f.name);
  }
  std::stable_sort(listing.names.begin(), listing.names.end());
  return listing;
}

Result<std::vector<std::string>> list_folder_names(ImapSession& session) {
  auto listing = folder_listing(session);
  if (!listing) return std::unexpected(listing.error());
  return std::move(listing->names);
}

Status create_folder(ImapSession& session, std::string_view path) {
  auto delimiter = session.hierarchy_delimiter();
  if (!delimiter) return std::unexpected(delimiter.error());
  return session.create(translate_delimiter(path, *delimiter));
}

Status rename_folder(ImapSession& session, ImapStore& store, std::string_view old_name, std::string_view new_path) {
  if (auto st = guard_ordinary_folder(session, old_name); !st) return st;
  auto delimiter = session.hierarchy_delimiter();
  if (!delimiter) return std::unexpected(delimiter.error());
  std::string new_name = translate_delimiter(new_path, *delimiter);
  if (auto st = session.rename(old_name, new_name); !st) return st;
  return store.rename_folder(old_name, new_name);
}

Status delete_folder(ImapSession& session, ImapStore& store, std::string_view name) {
  if (auto st = guard_ordinary_folder(session, name); !st) return st;
  if (auto st = session.delete_folder(name); !st) return st;
  return store.drop_folder(name);
}

namespace {

// The rows to fetch for `id` when no row is named: one of a Message-ID,
// whose copies in other folders take its body; every one still without
// body of a hashed id, which different messages with identical headers may
// share.
Result<std::vector<StoredRow>> rows_to_fetch(ImapStore& store, const std::string& id) {
  if (parse::is_hash_identity(id)) return store.header_only_rows(id);
  auto where = store.locate(id);
  if (!where) return std::unexpected(where.error());
  if (!*where) return std::vector<StoredRow>{};
  return std::vector<StoredRow>{std::move(**where)};
}

// The rows to fetch when `message` waits for its body: its own row first
// when it names one. A Message-ID's body goes from that row to the others;
// the other header-only rows of a hashed id (copies in an all-mail folder,
// or twins with identical headers) are fetched with it, each for itself.
Result<std::vector<BodyRequest>> requests_for(ImapStore& store, const Message& message) {
  auto needs = message.row ? store.needs_body(*message.row, message.id) : store.needs_body(message.id);
  if (!needs) return std::unexpected(needs.error());
  std::vector<BodyRequest> out;
  if (!*needs) return out;
  if (message.row) out.push_back({message.id, *message.row});
  if (message.row && !parse::is_hash_identity(message.id)) return out;
  auto rows = rows_to_fetch(store, message.id);
  if (!rows) return std::unexpected(rows.error());
  for (auto& row : *rows) {
    if (row != message.row) out.push_back({message.id, std::move(row)});
  }
  return out;
}

// The body fetched for the message: the one of its row, else the first of
// its id.
const Message* body_for(const BodyMap& bodies, const Message& message) {
  if (message.row) {
    auto it = bodies.find(*message.row);
    return it == bodies.end() ? nullptr : &it->second;
  }
  auto it = std::ranges::find_if(bodies, [&](const auto& entry) { return entry.second.id == message.id; });
  return it == bodies.end() ? nullptr : &it->second;
}

}  // namespace

Result<BodyMap> fetch_bodies_batched(ImapSession& session, ImapStore& store, std::span<const BodyRequest> requests,
                                     const Uuid& account_id) {
  // Folder → (UIDs in the order they were asked for, UID → id).
  std::map<std::string, std::pair<std::vector<std::uint32_t>, std::map<std::uint32_t, std::string>>> groups;
  for (const auto& request : requests) {
    auto& group = groups[request.row.folder];
    if (!group.second.emplace(request.row.uid, request.id).second) continue;
    group.first.push_back(request.row.uid);
  }
  BodyMap bodies;
  for (const auto& [folder, group] : groups) {
    auto fetched = session.uid_fetch_bodies(folder, group.first);
    if (!fetched) return std::unexpected(fetched.error());
    for (const auto& message : *fetched) {
      auto id = group.second.find(message.uid);
      if (id == group.second.end()) continue;
      auto stored = store_body(store, message, id->second, folder, account_id);
      if (!stored) return std::unexpected(stored.error());
      if (*stored) bodies.insert_or_assign(StoredRow{folder, message.uid}, std::move(**stored));
    }
  }
  return bodies;
}

Result<BackfillBatch> backfill_batch(ImapSession& session, ImapStore& store, std::size_t limit,
                                     const std::optional<std::string>& cutoff, const Uuid& account_id) {
  auto ids = store.bodyless_ids(static_cast<std::int64_t>(limit), cutoff);
  if (!ids) return std::unexpected(ids.error());
  std::vector<BodyRequest> requests;
  for (const auto& id : *ids) {
    auto rows = rows_to_fetch(store, id);
    if (!rows) return std::unexpected(rows.error());
    for (auto& row : *rows) requests.push_back({id, std::move(row)});
  }
  auto bodies = fetch_bodies_batched(session, store, requests, account_id);
  if (!bodies) return std::unexpected(bodies.error());
  BackfillBatch batch;
  std::set<std::string> fetched;
  for (const auto& request : requests) {
    auto it = bodies->find(request.row);
    if (it == bodies->end()) continue;
    fetched.insert(request.id);
    batch.messages.push_back(std::move(it->second));
  }
  batch.missed = ids->size() - fetched.size();
  return batch;
}

Result<std::vector<Message>> ImapBackend::ensure_bodies(const std::vector<Message>& messages) const {
  auto store = open_store();
  if (!store) return std::unexpected(store.error());
  std::vector<BodyRequest> wanted;
  for (const auto& m : messages) {
    auto requests = requests_for(*store, m);
    if (!requests) return std::unexpected(requests.error());
    wanted.insert(wanted.end(), requests->begin(), requests->end());
  }
  if (wanted.empty()) return messages;
  auto session = connect();
  if (!session) return std::unexpected(session.error());
  auto bodies = fetch_bodies_batched(**session, *store, wanted, account_id);
  if (!bodies) return std::unexpected(bodies.error());
  std::vector<Message> out = messages;
  for (auto& m : out) {
    const Message* body = body_for(*bodies, m);
    if (body == nullptr) continue;
    m.body_text = body->body_text;
    m.body_html = body->body_html;
    m.attachments = body->attachments;
    m.body_deferred = false;
  }
  return out;
}

Result<std::pair<std::vector<Message>, bool>> ImapBackend::backfill_bodies(
    std::size_t limit, const std::optional<std::string>& cutoff) const {
  auto store = open_store();
  if (!store) return std::unexpected(store.error());
  auto before = store->bodyless_count(cutoff);
  if (!before) return std::unexpected(before.error());
  if (*before == 0) return std::make_pair(std::vector<Message>(), false);
  auto session = connect();
  if (!session) return std::unexpected(session.error());
  auto batch = backfill_batch(**session, *store, limit, cutoff, account_id);
  if (!batch) return std::unexpected(batch.error());
  auto after = store->bodyless_count(cutoff);
  if (!after) return std::unexpected(after.error());
  // Bodies the server did not deliver in this pass stay header-only; they
  // must not keep the caller asking again and again for the same ones.
  bool more = !batch->messages.empty() && *after > batch->missed;
  return std::make_pair(std::move(batch->messages), more);
}

Result<std::vector<std::uint8_t>> ImapBackend::attachment_bytes(const Message& message, std::size_t index) const {
  auto store = open_store();
  if (!store) return std::unexpected(store.error());
  auto requests = requests_for(*store, message);
  if (!requests) return std::unexpected(requests.error());
  if (!requests->empty()) {
    auto session = connect();
    if (!session) return std::unexpected(session.error());
    // The message's own row comes first, and its fetch stores the bytes
    // where the read below finds them.
    auto fetched = fetch_bodies_batched(**session, *store, std::span(*requests).first(1), account_id);
    if (!fetched) return std::unexpected(fetched.error());
  }
  // By the message's row: messages with identical headers share the id but
  // not their attachments.
  return store->attachment_bytes(message.id, index, message.row);
}

}  // namespace vandorelle::providers::imap::backend
