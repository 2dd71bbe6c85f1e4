/*
 * Declares the general IMAP implementation of EmailProvider. Its only state is the backend, from
 * which the operations get a store or a session when they run, so the class itself holds no open
 * connection between calls. It also serves as a building block: the Gmail provider keeps one
 * inside and forwards to it the operations that need no special folder handling.
 */
#pragma once
// The mail provider of every account that is not a Google account: syncs
// every server folder into the cache, answers reads from the cache, and
// carries out changes on the server and then in the cache.

#include "core/provider.hpp"
#include "providers/imap/backend.hpp"

namespace vandorelle::providers::imap {

using core::model::Account;
using core::model::Message;
using core::provider::Result;
using core::provider::Status;

class ImapProvider : public core::provider::EmailProvider {
 public:
  // Takes the backend by value and moves it in, so a caller can hand over its own without a copy.
  explicit ImapProvider(backend::ImapBackend backend) : backend_(std::move(backend)) {}

  Result<std::vector<Message>> load_messages(const Account& account) override;
  // known is what the caller got from an earlier reload, or nullopt to compare with nothing.
  Result<core::provider::Reloaded> reload_messages(const Account& account,
                                                   std::optional<std::uint64_t> known) override;
  Result<std::vector<Message>> load_cached_messages(const Account& account) override;
  Result<core::provider::Reloaded> reload_cached_messages(const Account& account) override;
  Result<std::vector<Message>> search_messages(const Account& account, const std::string& query) override;
  Status move_message(const Message& message, const std::string& destination) override;
  Status trash_message(const Message& message) override;
  Status delete_message(const Message& message) override;
  Status set_seen(const Message& message, bool seen) override;
  Result<std::vector<std::uint8_t>> attachment_bytes(const Message& message, std::size_t index) override;
  Result<std::vector<Message>> ensure_bodies(const std::vector<Message>& messages) override;
  Result<std::pair<std::vector<Message>, bool>> backfill_bodies(std::size_t limit,
                                                                 std::optional<std::string> since) override;
  Result<std::size_t> prune_bodies(const std::string& cutoff) override;
  Status append_to_sent(const std::vector<std::uint8_t>& raw) override;
  Result<std::vector<std::string>> list_folders() override;
  Result<core::provider::FolderListing> list_folder_listing() override;
  Status create_folder(const std::string& name) override;
  Status rename_folder(const std::string& from, const std::string& to) override;
  Status delete_folder(const std::string& name) override;

  // Lets a wrapping provider open stores and sessions from the same backend. The reference is
  // valid only as long as this provider.
  const backend::ImapBackend& backend() const { return backend_; }

 private:
  backend::ImapBackend backend_;
};

}  // namespace vandorelle::providers::imap
