#pragma once
// The ImapSession over the protocol client. Holds nothing besides the
// client: no selected folder, no folder list, no capabilities; every
// operation inside a folder selects it first.

#include "providers/imap/client/client.hpp"
#include "providers/imap/client/session.hpp"

namespace vandorelle::providers::imap::client {

class RealSession final : public ImapSession {
 public:
  explicit RealSession(Client client) : client_(std::move(client)) {}

  Result<std::vector<FolderInfo>> list_folders() override;
  Result<SelectPair> select(std::string_view folder) override;
  Result<std::vector<std::uint32_t>> uid_search_all(std::string_view folder) override;
  Result<std::vector<FetchedMessage>> uid_fetch_bodies(std::string_view folder,
                                                       std::span<const std::uint32_t> uids) override;
  Result<std::vector<FetchedMessage>> uid_fetch_headers(std::string_view folder,
                                                        std::span<const std::uint32_t> uids) override;
  Result<std::vector<FlagPair>> uid_fetch_flags(std::string_view folder,
                                                std::span<const std::uint32_t> uids) override;
  Status uid_store_seen(std::string_view folder, std::uint32_t uid, bool seen) override;
  Status uid_move(std::string_view folder, std::uint32_t uid, std::string_view target) override;
  Status uid_delete(std::string_view folder, std::uint32_t uid) override;
  Status append(std::string_view folder, std::span<const std::uint8_t> raw, bool seen) override;
  Status create(std::string_view folder) override;
  Status rename(std::string_view from, std::string_view to) override;
  Status delete_folder(std::string_view folder) override;
  Result<std::optional<char32_t>> hierarchy_delimiter() override;

 private:
  // SELECTs the folder for an operation on its messages, unless this
  // session's last SELECT already chose it: the server keeps the selection,
  // and a folder sync's hundreds of chunk commands would otherwise each pay
  // for re-opening the folder.
  ImapResult<Reply> select_step(std::string_view folder);
  ImapResult<Reply> send_select(std::string_view folder);
  ImapResult<Reply> fetch(std::string_view folder, std::span<const std::uint32_t> uids, std::string_view items);
  Result<std::vector<FetchedMessage>> fetch_messages(std::string_view folder, std::span<const std::uint32_t> uids,
                                                     std::string_view items, bool whole);
  ImapResult<void> append_literal(std::string_view folder, std::span<const std::uint8_t> raw, bool seen);
  ImapResult<void> expunge(std::uint32_t uid);

  Client client_;
  std::optional<std::string> selected_;
};

// ProviderError::Other "imap: {}" with the client's description.
ProviderError session_error(const ImapError& error);

}  // namespace vandorelle::providers::imap::client
