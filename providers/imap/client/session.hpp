#pragma once
// One logged-in IMAP connection as the mail providers use it. Operations
// block the calling thread until the server has answered, or until it has
// been silent for the session's idle limit (kIdleLimit); each takes the
// session for its whole run, so at most one command is in flight. Failures
// are ProviderError::Other with "imap: " and the client's description.
// Discarding the session closes the connection (no LOGOUT).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/provider.hpp"
#include "providers/imap/client/folder_kind.hpp"
#include "providers/imap/client/response.hpp"

namespace vandorelle::providers::imap::client {

using core::provider::ProviderError;
using core::provider::Result;
using core::provider::Status;

struct FetchedMessage {
  std::uint32_t uid = 0;
  bool seen = false;
  std::string raw;  // the whole message, or the header block
  friend bool operator==(const FetchedMessage&, const FetchedMessage&) = default;
};

// (UID, seen) of one FETCH response of uid_fetch_flags.
using FlagPair = std::pair<std::uint32_t, bool>;
// (UIDVALIDITY, UIDNEXT); 0 where the server sent none.
using SelectPair = std::pair<std::uint32_t, std::uint32_t>;

class ImapSession {
 public:
  virtual ~ImapSession() = default;

  virtual Result<std::vector<FolderInfo>> list_folders() = 0;
  virtual Result<SelectPair> select(std::string_view folder) = 0;
  // Every UID of the folder, ascending, without repeats.
  virtual Result<std::vector<std::uint32_t>> uid_search_all(std::string_view folder) = 0;
  virtual Result<std::vector<FetchedMessage>> uid_fetch_bodies(std::string_view folder,
                                                               std::span<const std::uint32_t> uids) = 0;
  virtual Result<std::vector<FetchedMessage>> uid_fetch_headers(std::string_view folder,
                                                                std::span<const std::uint32_t> uids) = 0;
  virtual Result<std::vector<FlagPair>> uid_fetch_flags(std::string_view folder,
                                                        std::span<const std::uint32_t> uids) = 0;
  virtual Status uid_store_seen(std::string_view folder, std::uint32_t uid, bool seen) = 0;
  virtual Status uid_move(std::string_view folder, std::uint32_t uid, std::string_view target) = 0;
  virtual Status uid_delete(std::string_view folder, std::uint32_t uid) = 0;
  virtual Status append(std::string_view folder, std::span<const std::uint8_t> raw, bool seen) = 0;
  virtual Status create(std::string_view folder) = 0;
  virtual Status rename(std::string_view from, std::string_view to) = 0;
  // DELETE of a folder (named so because `delete` is reserved in C++).
  virtual Status delete_folder(std::string_view folder) = 0;
  // The server's hierarchy delimiter: the first character of what LIST "" "" reports.
  virtual Result<std::optional<char32_t>> hierarchy_delimiter() = 0;
};

// Whether the response's FLAGS list holds "\Seen" (exact spelling).
bool is_seen(const FetchResponse& response);

// The UIDs in decimal, in the given order, joined by ",": each one written,
// repeats too, and no ranges.
std::string uid_set_text(std::span<const std::uint32_t> uids);
// The same set with each run of consecutive ascending UIDs as "first:last":
// far shorter commands for the long runs a folder's UIDs mostly are.
std::string uid_set_ranges(std::span<const std::uint32_t> uids);

}  // namespace vandorelle::providers::imap::client
