#pragma once
// Incremental reader of server responses: bytes go in as they arrive, in any
// pieces (one byte at a time gives the same responses as all at once), and
// complete typed responses come out. A response is framed first (its lines
// and the literals they announce), then parsed. Memory stays bounded: a line
// longer than kMaxLineBytes or a literal larger than kMaxLiteralBytes is an
// error, never buffered.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "providers/imap/client/imap_error.hpp"
#include "providers/imap/client/response.hpp"

namespace vandorelle::providers::imap::client {

class ResponseReader {
 public:
  // A UID SEARCH of about two million messages still fits on one line.
  static constexpr std::size_t kMaxLineBytes = 16u << 20;
  // Larger than any message a mail server accepts.
  static constexpr std::uint64_t kMaxLiteralBytes = 256u << 20;

  void feed(std::string_view bytes);
  // The next complete response; nullopt when more bytes are needed. After a
  // framing error (oversized line or literal) the reader stays failed.
  std::optional<ImapResult<Response>> next();

 private:
  // Advances the framing over buffered bytes; true when a whole response is framed.
  ImapResult<bool> frame();
  ImapResult<void> note_line(std::size_t line_end);
  void compact();

  std::string buffer_;
  std::size_t start_ = 0;        // first byte of the response being framed
  std::size_t line_start_ = 0;   // first byte of its current line
  std::size_t scan_ = 0;         // bytes before this hold no line break of the current line
  std::uint64_t literal_left_ = 0;
  std::size_t frame_end_ = 0;
  std::optional<ImapError> failed_;
};

}  // namespace vandorelle::providers::imap::client
