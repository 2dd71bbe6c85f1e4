#pragma once
// Failures of the IMAP protocol client, each with the one description that
// follows "imap: " in the session's errors.

#include "core/text.hpp"
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vandorelle::providers::imap::client {

struct ImapError {
  enum class Kind : std::uint8_t {
    No,              // completion NO; detail "code: {}, info: {}"
    Bad,             // completion BAD; same detail
    OtherStatus,     // completion BYE/PREAUTH; detail "status: {}, code: {}, information: {}"
    ConnectionLost,  // the stream ended before the tagged completion
    Io,              // transport failure, or a reply that cannot be parsed
    Parse,           // a reply of a kind not expected at that point
    Validate,        // a CR or LF in a text argument; nothing was sent
    AppendRefused,   // APPEND got no continuation request
    TimedOut,        // the server went silent past the idle limit; detail "30s"
  };

  Kind kind;
  std::string detail;
  bool timed_out = false;  // the transport gave up at the caller's deadline

  static ImapError io(std::string text, bool timed_out = false) { return {Kind::Io, std::move(text), timed_out}; }
  static ImapError parse(std::string text) { return {Kind::Parse, std::move(text)}; }
  static ImapError connection_lost() { return {Kind::ConnectionLost, {}}; }
  static ImapError idle_timeout(std::chrono::milliseconds limit);
  // A reply that could not be parsed: the complaint and the bytes concerned.
  static ImapError unparsable(std::string_view complaint, std::string_view bytes);
  // The first CR or LF of `text` (LF looked for first), if any.
  static std::expected<void, ImapError> validate(std::string_view text);

  std::string description() const;
};

template <typename T>
using ImapResult = std::expected<T, ImapError>;

using core::text::debug_quoted;

// Server text as errors carry it: a hostile reply can be megabytes long, so at
// most the first 300 bytes (never half a UTF-8 character) and a note of the
// full size. quoted_capped writes the debug form, capped the text as it is.
std::string quoted_capped(std::string_view bytes);
std::string capped(std::string_view text);

// "30s" for whole seconds, "250ms" otherwise.
std::string limit_text(std::chrono::milliseconds limit);

}  // namespace vandorelle::providers::imap::client
