/*
 * Carries out session operations as IMAP commands and turns the replies into plain folder, UID and
 * message values. Operations on a folder's messages first go through select_step, which sends
 * SELECT unless selected_ already names that folder. The command that follows acts on whatever the
 * server has selected, so selected_ and the server must stay in step. Client failures travel as
 * ImapError and become ProviderError through session_error before they leave the session.
 */
#include "providers/imap/client/real_session.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/text.hpp"

namespace vandorelle::providers::imap::client {
namespace {

using core::text::ascii_lower;

// The pointers lead into reply.untagged, so the reply must outlive them and stay unchanged while
// they are used.
template <typename T>
std::vector<const T*> responses_of(const Reply& reply) {
  std::vector<const T*> out;
  for (const auto& r : reply.untagged) {
    if (const auto* typed = std::get_if<T>(&r)) out.push_back(typed);
  }
  return out;
}

template <typename T>
T* first_of(Reply& reply) {
  for (auto& r : reply.untagged) {
    if (auto* typed = std::get_if<T>(&r)) return typed;
  }
  return nullptr;
}

bool is_inbox(std::string_view name) { return ascii_lower(name) == "inbox"; }

// The first character of a UTF-8 text; a stray byte stands for itself.
char32_t first_character(std::string_view text) {
  // The text must not be empty, since its first byte is read unchecked. That byte tells how many
  // follow; if the text is too short for them, the byte itself is returned. For C3 A9, extra is 1,
  // C3 & 1F is 3, and (3 << 6) | 29 gives E9.
  const auto b0 = static_cast<unsigned char>(text[0]);
  const int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
  if (extra == 0 || text.size() <= static_cast<std::size_t>(extra)) return b0;
  char32_t c = b0 & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return c;
}

// The data item of one FETCH response: a header block or a whole message.
Value* data_item(FetchResponse& fetch, bool whole) {
  // The answer to BODY.PEEK[] comes back named BODY[], hence the names compared here. The pointer
  // is mutable so that the caller can move the text out.
  for (auto& item : fetch.items) {
    const bool wanted = whole ? (item.name == "BODY[]" || item.name == "RFC822")
                              : (item.name == "BODY[HEADER]" || item.name == "RFC822.HEADER");
    if (wanted && item.value.kind == Value::Kind::String) return &item.value;
  }
  return nullptr;
}

// Turns the client's error into the session's. Together with done, which drops the reply, it
// finishes operations that report only success or failure.
Status lift(ImapResult<void> r) {
  if (!r) return std::unexpected(session_error(r.error()));
  return {};
}

ImapResult<void> done(ImapResult<Reply> r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace

ProviderError session_error(const ImapError& error) { return ProviderError::other("imap: " + error.description()); }

ImapResult<Reply> RealSession::select_step(std::string_view folder) {
  // An empty Reply stands for "already selected"; the callers test only for success.
  if (selected_ && *selected_ == folder) return Reply{};
  return send_select(folder);
}

ImapResult<Reply> RealSession::send_select(std::string_view folder) {
  selected_.reset();  // a failed SELECT leaves no folder selected
  auto name = quoted(folder);
  if (!name) return std::unexpected(name.error());
  auto reply = client_.run_ok("SELECT " + *name);
  if (!reply) return reply;
  // Even after run_ok has succeeded, an untagged NO or BAD fails the select, and selected_ then
  // stays empty.
  for (const auto* status : responses_of<UntaggedStatus>(*reply)) {
    if (status->body.status == ResponseStatus::No || status->body.status == ResponseStatus::Bad) {
      return std::unexpected(require_ok(status->body).error());
    }
  }
  selected_ = std::string(folder);
  return reply;
}

Result<std::vector<FolderInfo>> RealSession::list_folders() {
  auto reply = client_.run_ok(R"(LIST "" *)");
  if (!reply) return std::unexpected(session_error(reply.error()));
  std::vector<FolderInfo> folders;
  for (const auto* list : responses_of<ListResponse>(*reply)) {
    std::vector<std::string> texts;
    bool noselect = false;
    for (const auto& a : list->attributes) {
      // Tested on the raw attribute, because attribute_text drops \noselect and texts would not
      // show it.
      noselect = noselect || ascii_lower(a) == "\\noselect";
      if (auto text = attribute_text(a)) texts.push_back(std::move(*text));
    }
    if (noselect) continue;  // a node of the hierarchy, not a folder
    folders.push_back(FolderInfo{is_inbox(list->name) ? std::string("INBOX") : list->name,
                                 classify_folder(list->name, texts)});
  }
  return folders;
}

Result<std::optional<char32_t>> RealSession::hierarchy_delimiter() {
  auto reply = client_.run_ok(R"(LIST "" "")");
  if (!reply) return std::unexpected(session_error(reply.error()));
  const auto* list = first_of<ListResponse>(*reply);
  // No LIST response, no delimiter and an empty delimiter all give an empty optional. The last
  // check also keeps first_character from reading an empty text.
  if (!list || !list->delimiter || list->delimiter->empty()) return std::optional<char32_t>();
  return std::optional<char32_t>(first_character(*list->delimiter));
}

Result<SelectPair> RealSession::select(std::string_view folder) {
  auto reply = send_select(folder);  // always: the caller wants the folder's current state
  if (!reply) return std::unexpected(session_error(reply.error()));
  // UIDVALIDITY comes first and UIDNEXT second; a code that is absent or has no usable number
  // leaves 0.
  SelectPair pair{0, 0};
  for (const auto* status : responses_of<UntaggedStatus>(*reply)) {
    if (!status->body.code) continue;
    const auto& code = *status->body.code;
    if (code.name == "UIDVALIDITY") pair.first = code.number().value_or(0);
    if (code.name == "UIDNEXT") pair.second = code.number().value_or(0);
  }
  return pair;
}

Result<std::vector<std::uint32_t>> RealSession::uid_search_all(std::string_view folder) {
  if (auto selected = select_step(folder); !selected) return std::unexpected(session_error(selected.error()));
  auto reply = client_.run_ok("UID SEARCH ALL");
  if (!reply) return std::unexpected(session_error(reply.error()));
  // The numbers may be spread over several SEARCH responses, so they are joined, sorted and freed
  // of duplicates: 5 3 and 3 9 give 3 5 9.
  std::vector<std::uint32_t> uids;
  for (const auto* search : responses_of<SearchResponse>(*reply)) {
    uids.insert(uids.end(), search->numbers.begin(), search->numbers.end());
  }
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  return uids;
}

// Selects first, since UID FETCH acts on the selected folder. Both callers return early on an
// empty list, so no command is built without UIDs.
ImapResult<Reply> RealSession::fetch(std::string_view folder, std::span<const std::uint32_t> uids,
                                     std::string_view items) {
  if (auto selected = select_step(folder); !selected) return selected;
  return client_.run_ok(fmt::format("UID FETCH {} {}", uid_set_ranges(uids), items));
}

Result<std::vector<FetchedMessage>> RealSession::fetch_messages(std::string_view folder,
                                                                std::span<const std::uint32_t> uids,
                                                                std::string_view items, bool whole) {
  if (uids.empty()) return std::vector<FetchedMessage>{};
  auto reply = fetch(folder, uids, items);
  if (!reply) return std::unexpected(session_error(reply.error()));
  std::vector<FetchedMessage> out;
  out.reserve(reply->untagged.size());
  for (auto& r : reply->untagged) {
    auto* fetched = std::get_if<FetchResponse>(&r);
    // Responses without a UID or without the wanted item are skipped, so the result can be shorter
    // than uids; match entries by UID, not by position.
    if (!fetched || !fetched->uid) continue;
    auto* item = data_item(*fetched, whole);
    if (!item) continue;
    // The text is moved out of the reply, which spares a copy of a large body.
    out.push_back(FetchedMessage{*fetched->uid, is_seen(*fetched), std::move(item->text)});
  }
  return out;
}

Result<std::vector<FetchedMessage>> RealSession::uid_fetch_bodies(std::string_view folder,
                                                                  std::span<const std::uint32_t> uids) {
  // PEEK leaves the \Seen flag as it is, so fetching does not mark mail as read.
  return fetch_messages(folder, uids, "(FLAGS BODY.PEEK[])", true);
}

Result<std::vector<FetchedMessage>> RealSession::uid_fetch_headers(std::string_view folder,
                                                                   std::span<const std::uint32_t> uids) {
  return fetch_messages(folder, uids, "(FLAGS BODY.PEEK[HEADER])", false);
}

Result<std::vector<FlagPair>> RealSession::uid_fetch_flags(std::string_view folder,
                                                           std::span<const std::uint32_t> uids) {
  if (uids.empty()) return std::vector<FlagPair>{};
  auto reply = fetch(folder, uids, "FLAGS");
  if (!reply) return std::unexpected(session_error(reply.error()));
  std::vector<FlagPair> out;
  for (const auto* fetched : responses_of<FetchResponse>(*reply)) {
    if (fetched->uid) out.emplace_back(*fetched->uid, is_seen(*fetched));
  }
  return out;
}

Status RealSession::uid_store_seen(std::string_view folder, std::uint32_t uid, bool seen) {
  if (auto selected = select_step(folder); !selected) return std::unexpected(session_error(selected.error()));
  // Confirmed: a refused or unanswered flag change is a failure, so the
  // caller does not record a state the server never took.
  return lift(done(client_.run_ok(fmt::format("UID STORE {} {}FLAGS (\\Seen)", uid, seen ? '+' : '-'))));
}

Status RealSession::uid_move(std::string_view folder, std::uint32_t uid, std::string_view target) {
  if (auto selected = select_step(folder); !selected) return std::unexpected(session_error(selected.error()));
  auto name = quoted(target);
  if (!name) return std::unexpected(session_error(name.error()));
  // The source folder stays selected after the move, so selected_ is kept.
  return lift(done(client_.run_ok(fmt::format("UID MOVE {} {}", uid, *name))));
}

// The folder must already be selected. Capabilities are asked for before the flag is set, so a
// failure there leaves the message untouched.
ImapResult<void> RealSession::expunge(std::uint32_t uid) {
  auto caps = client_.run_ok("CAPABILITY");
  if (!caps) return std::unexpected(caps.error());
  bool uidplus = false;
  for (const auto* cap : responses_of<CapabilityResponse>(*caps)) {
    uidplus = uidplus || std::find(cap->names.begin(), cap->names.end(), "UIDPLUS") != cap->names.end();
  }
  if (auto flagged = client_.run_ok(fmt::format("UID STORE {} +FLAGS (\\Deleted)", uid)); !flagged) {
    return std::unexpected(flagged.error());
  }
  // Plain EXPUNGE would also remove whatever else carries \Deleted in the
  // folder; only a server without UIDPLUS leaves no other way.
  return done(client_.run_ok(uidplus ? fmt::format("UID EXPUNGE {}", uid) : std::string("EXPUNGE")));
}

Status RealSession::uid_delete(std::string_view folder, std::uint32_t uid) {
  if (auto selected = select_step(folder); !selected) return std::unexpected(session_error(selected.error()));
  return lift(expunge(uid));
}

// Needs no selected folder, as APPEND names its target. The message goes out in two steps: first
// the command with the announced size, then the bytes, once the server has asked for them.
ImapResult<void> RealSession::append_literal(std::string_view folder, std::span<const std::uint8_t> raw, bool seen) {
  auto name = quoted(folder);
  if (!name) return std::unexpected(name.error());
  auto tag = client_.send(fmt::format("APPEND {}{} {}", *name, seen ? " (\\Seen)" : "", literal_announcement(raw.size())));
  if (!tag) return std::unexpected(tag.error());
  auto first = client_.read_response();
  // Other errors pass through unchanged, while a lost connection is reported as AppendRefused, the
  // same as a first response that is not a continuation request.
  if (!first && first.error().kind != ImapError::Kind::ConnectionLost) return std::unexpected(first.error());
  if (!first || !std::holds_alternative<ContinuationRequest>(*first)) {
    return std::unexpected(ImapError{ImapError::Kind::AppendRefused, {}});
  }
  std::string data(reinterpret_cast<const char*>(raw.data()), raw.size());
  // This CRLF ends the command line after the literal and is not part of the size announced above.
  data += "\r\n";
  if (auto written = client_.write_bytes(data); !written) return written;
  auto reply = client_.collect(*tag);
  if (!reply) return std::unexpected(reply.error());
  return require_ok(reply->completion);
}

Status RealSession::append(std::string_view folder, std::span<const std::uint8_t> raw, bool seen) {
  return lift(append_literal(folder, raw, seen));
}

Status RealSession::create(std::string_view folder) {
  // Here and in the two methods below quoted runs first, so a name that it rejects is not sent.
  auto name = quoted(folder);
  if (!name) return std::unexpected(session_error(name.error()));
  return lift(done(client_.run_ok("CREATE " + *name)));
}

Status RealSession::rename(std::string_view from, std::string_view to) {
  auto old_name = quoted(from);
  if (!old_name) return std::unexpected(session_error(old_name.error()));
  auto new_name = quoted(to);
  if (!new_name) return std::unexpected(session_error(new_name.error()));
  selected_.reset();  // renaming the selected folder leaves the selection to the server
  return lift(done(client_.run_ok(fmt::format("RENAME {} {}", *old_name, *new_name))));
}

Status RealSession::delete_folder(std::string_view folder) {
  auto name = quoted(folder);
  if (!name) return std::unexpected(session_error(name.error()));
  // Cleared before sending, so even after a failed DELETE the next message operation selects its
  // folder anew instead of relying on the old selection.
  selected_.reset();
  return lift(done(client_.run_ok("DELETE " + *name)));
}

}  // namespace vandorelle::providers::imap::client
