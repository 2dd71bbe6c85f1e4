#pragma once
// The mail provider of Google accounts: the role folders are synced under
// fixed display names and the labels under their own, each message cached
// once across labels, inbox and all-mail; changes act on the server folder a
// display folder stands for.

#include <string>

#include "core/provider.hpp"
#include "providers/imap/imap_provider.hpp"

namespace vandorelle::providers::imap::gmail {

using core::model::Account;
using core::model::Message;
using core::provider::Result;
using core::provider::Status;

// A label: an ordinary folder outside "[Gmail]/" and "[Google Mail]/" whose
// name is not one of the role display names.
bool is_label_folder(const client::FolderInfo& folder);

// The server folder a cached message lives in: the trash for trashed
// messages, the role folder behind "Sent", "INBOX" and "Archive", else the
// display folder itself (a label).
Result<std::string> physical_folder(client::ImapSession& session, const Message& message);

namespace sync {
// Drops cached folders the server no longer lists, then syncs Sent, Trash,
// the labels in byte order, INBOX and Archive.
Status sync_gmail(client::ImapSession& session, store::ImapStore& store, const core::Uuid& account_id,
                  const core::sync_progress::SyncProgress& progress);
}  // namespace sync

class GmailProvider : public core::provider::EmailProvider {
 public:
  explicit GmailProvider(backend::ImapBackend backend) : imap_(std::move(backend)) {}

  Result<std::vector<Message>> load_messages(const Account& account) override;
  Result<core::provider::Reloaded> reload_messages(const Account& account,
                                                   std::optional<std::uint64_t> known) override;
  Result<std::vector<Message>> load_cached_messages(const Account& account) override {
    return imap_.load_cached_messages(account);
  }
  Result<core::provider::Reloaded> reload_cached_messages(const Account& account) override {
    return imap_.reload_cached_messages(account);
  }
  Result<std::vector<Message>> search_messages(const Account& account, const std::string& query) override {
    return imap_.search_messages(account, query);
  }
  Status move_message(const Message& message, const std::string& destination) override;
  Status trash_message(const Message& message) override;
  Status delete_message(const Message& message) override;
  Status set_seen(const Message& message, bool seen) override;
  Result<std::vector<std::uint8_t>> attachment_bytes(const Message& message, std::size_t index) override {
    return imap_.attachment_bytes(message, index);
  }
  Result<std::vector<Message>> ensure_bodies(const std::vector<Message>& messages) override {
    return imap_.ensure_bodies(messages);
  }
  Result<std::pair<std::vector<Message>, bool>> backfill_bodies(std::size_t limit,
                                                                 std::optional<std::string> since) override {
    return imap_.backfill_bodies(limit, std::move(since));
  }
  Result<std::size_t> prune_bodies(const std::string& cutoff) override { return imap_.prune_bodies(cutoff); }
  Status append_to_sent(const std::vector<std::uint8_t>& raw) override { return imap_.append_to_sent(raw); }
  Result<std::vector<std::string>> list_folders() override;
  Result<core::provider::FolderListing> list_folder_listing() override;
  Status create_folder(const std::string& name) override { return imap_.create_folder(name); }
  Status rename_folder(const std::string& from, const std::string& to) override {
    return imap_.rename_folder(from, to);
  }
  Status delete_folder(const std::string& name) override { return imap_.delete_folder(name); }

 private:
  const backend::ImapBackend& backend() const { return imap_.backend(); }
  ImapProvider imap_;
};

}  // namespace vandorelle::providers::imap::gmail
