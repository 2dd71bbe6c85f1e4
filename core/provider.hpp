#pragma once
// What the rest of the system may ask of a mail back-end, the error every
// back-end, the local store and the IMAP client report, and the credential
// supplier a back-end logs in with.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model.hpp"

namespace vandorelle::core::provider {

using model::Account;
using model::AuthSecret;
using model::Message;

class ProviderError {
 public:
  enum class Kind : std::uint8_t { StoreNotFound = 0, MessageNotFound, Unsupported, Io, Auth, Other };

  ProviderError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  static ProviderError store_not_found(std::string d) { return {Kind::StoreNotFound, std::move(d)}; }
  static ProviderError message_not_found(std::string d) { return {Kind::MessageNotFound, std::move(d)}; }
  static ProviderError unsupported(std::string d) { return {Kind::Unsupported, std::move(d)}; }
  // `d` is the operating system's own text for the failure.
  static ProviderError io(std::string d) { return {Kind::Io, std::move(d)}; }
  static ProviderError auth(std::string d) { return {Kind::Auth, std::move(d)}; }
  static ProviderError other(std::string d) { return {Kind::Other, std::move(d)}; }

  Kind kind() const { return kind_; }
  // The value the case carries (without the case's prefix).
  const std::string& detail() const { return detail_; }
  // The display text, e.g. "authentication failed: imap: ...".
  std::string to_string() const;

  friend bool operator==(const ProviderError&, const ProviderError&) = default;

 private:
  Kind kind_;
  std::string detail_;
};

template <typename T>
using Result = std::expected<T, ProviderError>;
using Status = std::expected<void, ProviderError>;

// Yields the secret for one login. Safe to call from any thread, any number
// of times; shared by everything that logs in for the account.
using CredentialFn = std::function<Result<AuthSecret>()>;
using CredentialSupplier = std::shared_ptr<const CredentialFn>;

inline CredentialSupplier make_supplier(CredentialFn fn) {
  return std::make_shared<const CredentialFn>(std::move(fn));
}

// One folder listing for the views: the folders to show and move to (as
// list_folders gives them), and apart from them the folders that present
// every message of the account (IMAP's \All), named as their messages'
// `folder`, whose messages repeat those of the other folders.
struct FolderListing {
  std::vector<std::string> names;
  std::vector<std::string> all_mail;
};

// A refresh's answer: the account's messages, or none when the cache still
// holds what it held at the version the caller read its messages at.
struct Reloaded {
  std::optional<std::vector<Message>> messages;  // none: nothing changed
  std::optional<std::uint64_t> version;          // of the cache the answer stands for; none: untold
};

// The messages of a reload asked without a known version, which has them.
Result<std::vector<Message>> messages_of(Result<Reloaded> reloaded);

// The interface of a mail back-end. Operations block the calling worker
// thread until they finish (the caller runs each on a thread of its own) and
// return the whole result or one error, never part of a result.
class EmailProvider {
 public:
  virtual ~EmailProvider() = default;

  virtual Result<std::vector<Message>> load_messages(const Account& account) = 0;
  // load_messages, told the cache version of the messages the caller holds
  // (none: it holds none), so that it may answer that nothing changed. A
  // back-end that cannot tell always answers the messages, without version.
  virtual Result<Reloaded> reload_messages(const Account& account, std::optional<std::uint64_t> known);
  virtual Result<std::vector<Message>> load_cached_messages(const Account& account) = 0;
  // load_cached_messages with the cache version they were read at, so that a
  // later reload can answer that nothing changed. The default tells none.
  virtual Result<Reloaded> reload_cached_messages(const Account& account);
  virtual Result<std::vector<Message>> search_messages(const Account& account, const std::string& query) = 0;
  virtual Status move_message(const Message& message, const std::string& destination) = 0;
  virtual Status trash_message(const Message& message) = 0;
  virtual Status delete_message(const Message& message) = 0;
  virtual Status set_seen(const Message& message, bool seen) = 0;
  virtual Result<std::vector<std::uint8_t>> attachment_bytes(const Message& message, std::size_t index) = 0;
  virtual Result<std::vector<Message>> ensure_bodies(const std::vector<Message>& messages) = 0;
  virtual Result<std::pair<std::vector<Message>, bool>> backfill_bodies(std::size_t limit,
                                                                         std::optional<std::string> since) = 0;
  virtual Result<std::size_t> prune_bodies(const std::string& cutoff) = 0;
  virtual Status append_to_sent(const std::vector<std::uint8_t>& raw) = 0;
  virtual Result<std::vector<std::string>> list_folders() = 0;
  // A back-end that cannot tell the all-mail folders names none.
  virtual Result<FolderListing> list_folder_listing();
  virtual Status create_folder(const std::string& name) = 0;
  virtual Status rename_folder(const std::string& from, const std::string& to) = 0;
  virtual Status delete_folder(const std::string& name) = 0;
};

}  // namespace vandorelle::core::provider
