#pragma once
// The IMAP protocol client over one connected stream: sends tagged commands
// and reads each command's responses up to its tagged completion. One command
// at a time; untagged responses that arrive meanwhile are handed to the
// command's caller, which keeps what it needs.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/imap/client/command.hpp"
#include "providers/imap/client/imap_error.hpp"
#include "providers/imap/client/response.hpp"
#include "providers/imap/client/response_reader.hpp"
#include "tls/stream.hpp"

namespace vandorelle::providers::imap::client {

struct Reply {
  std::vector<Response> untagged;
  StatusText completion;
};

// How long a logged-in session waits for a silent server before it gives up.
inline constexpr std::chrono::seconds kIdleLimit{30};

class Client {
 public:
  explicit Client(std::unique_ptr<tls::Stream> stream);

  // From now on every read and write waits at most `limit` for the server to
  // move a byte (each byte moved starts the wait afresh); running out fails
  // with the TimedOut kind. Until then the stream's own deadline holds.
  void set_idle_limit(std::chrono::milliseconds limit);

  // The next response; ConnectionLost when the stream ends first.
  ImapResult<Response> read_response();
  // Writes "<tag> <text>\r\n" and returns the tag.
  ImapResult<std::string> send(std::string_view text);
  ImapResult<void> write_bytes(std::string_view bytes);
  // Reads the responses of the command tagged `tag` up to its completion. A
  // continuation request is not expected here and fails with the parse kind.
  ImapResult<Reply> collect(std::string_view tag);
  // send + collect.
  ImapResult<Reply> run(std::string_view text);
  // run, then fails unless the completion is OK.
  ImapResult<Reply> run_ok(std::string_view text);

  tls::Stream& stream() { return *stream_; }
  // Hands the stream to a caller that speaks the protocol itself from now on.
  std::unique_ptr<tls::Stream> release_stream();

 private:
  void start_wait();
  ImapError stream_error(const tls::StreamError& e) const;

  std::unique_ptr<tls::Stream> stream_;
  std::optional<std::chrono::milliseconds> idle_limit_;
  ResponseReader reader_;
  TagGenerator tags_;
};

// OK passes; NO, BAD and any other status fail with their descriptions.
ImapResult<void> require_ok(const StatusText& completion);

}  // namespace vandorelle::providers::imap::client
