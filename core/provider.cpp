/*
 * Turns provider errors into text and builds the richer reload and listing results from the plain
 * load and list calls. Each of those wrappers passes an error on unchanged and, on success, leaves
 * the extra part of the result empty.
 */
#include "core/provider.hpp"

namespace vandorelle::core::provider {

std::string ProviderError::to_string() const {
  switch (kind_) {
    case Kind::StoreNotFound: return "mail store not found: " + detail_;
    case Kind::MessageNotFound: return "the message could not be located in the store: " + detail_;
    case Kind::Unsupported: return "operation not supported by this provider: " + detail_;
    case Kind::Io: return "I/O error: " + detail_;
    case Kind::Auth: return "authentication failed: " + detail_;
    case Kind::Other: return detail_;
  }
  return detail_;
}

Result<std::vector<Message>> messages_of(Result<Reloaded> reloaded) {
  if (!reloaded) return std::unexpected(std::move(reloaded.error()));
  // A successful reload without a message list becomes an empty list, so the caller can no longer
  // tell it from a reload that found no messages.
  if (!reloaded->messages) return std::vector<Message>{};
  return std::move(*reloaded->messages);
}

// The number passed in is ignored: each call runs load_messages, whatever its value.
Result<Reloaded> EmailProvider::reload_messages(const Account& account, std::optional<std::uint64_t>) {
  auto messages = load_messages(account);
  if (!messages) return std::unexpected(std::move(messages.error()));
  return Reloaded{std::move(*messages), std::nullopt};
}

Result<Reloaded> EmailProvider::reload_cached_messages(const Account& account) {
  auto messages = load_cached_messages(account);
  if (!messages) return std::unexpected(std::move(messages.error()));
  return Reloaded{std::move(*messages), std::nullopt};
}

Result<FolderListing> EmailProvider::list_folder_listing() {
  auto names = list_folders();
  if (!names) return std::unexpected(std::move(names.error()));
  return FolderListing{std::move(*names), {}};
}

}  // namespace vandorelle::core::provider
