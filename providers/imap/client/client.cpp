/*
 * Runs commands over one stream, one at a time: a command is tagged and written, then parsed
 * responses are pulled until the completion with that tag arrives, and what came before it is
 * returned alongside. Bytes read from the stream go into reader_, which carries partial or surplus
 * input from one call to the next. Until an idle limit is set, waits run under the stream's own
 * deadline; after that, each read and each written piece gets a fresh one. Failures come back as
 * values and end the command.
 */
#include "providers/imap/client/client.hpp"

#include <array>

#include <fmt/format.h>

namespace vandorelle::providers::imap::client {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// Writes go out in pieces so that a slow but moving upload of a large
// message restarts the idle wait instead of running into it.
constexpr std::size_t kWriteChunk = 64 * 1024;

// Keeps an absent text distinguishable from an empty one in error details.
std::string optional_debug(const std::optional<std::string>& text) {
  return text ? fmt::format("Some({})", quoted_capped(*text)) : std::string("None");
}

std::string code_debug(const std::optional<ResponseCode>& code) {
  return code ? fmt::format("Some({})", quoted_capped(code->text())) : std::string("None");
}

}  // namespace

// PREAUTH and BYE are no valid end for a command, so they fail too, with the status named in the
// detail because the error kind alone does not tell them apart.
ImapResult<void> require_ok(const StatusText& completion) {
  const std::string detail = fmt::format("code: {}, info: {}", code_debug(completion.code),
                                         optional_debug(completion.text));
  switch (completion.status) {
    case ResponseStatus::Ok: return {};
    case ResponseStatus::No: return std::unexpected(ImapError{ImapError::Kind::No, detail});
    case ResponseStatus::Bad: return std::unexpected(ImapError{ImapError::Kind::Bad, detail});
    case ResponseStatus::PreAuth:
    case ResponseStatus::Bye:
      return std::unexpected(ImapError{
          ImapError::Kind::OtherStatus,
          fmt::format("status: {}, code: {}, information: {}", debug_name(completion.status),
                      code_debug(completion.code), optional_debug(completion.text))});
  }
  return {};
}

Client::Client(std::unique_ptr<tls::Stream> stream) : stream_(std::move(stream)) {}

// Must be the last call on this client: stream_ is null afterwards. Clearing the deadline keeps an
// old idle wait from cutting off the new owner.
std::unique_ptr<tls::Stream> Client::release_stream() {
  stream_->set_deadline(std::nullopt);
  return std::move(stream_);
}

void Client::set_idle_limit(std::chrono::milliseconds limit) {
  idle_limit_ = limit;
  stream_->set_deadline(std::nullopt);  // the connect limit ends with the login
}

void Client::start_wait() {
  if (idle_limit_) stream_->set_deadline(tls::Clock::now() + *idle_limit_);
}

// A timeout before the idle limit is set comes from the caller's deadline, so it stays an I/O
// error.
ImapError Client::stream_error(const tls::StreamError& e) const {
  if (e.timed_out && idle_limit_) return ImapError::idle_timeout(*idle_limit_);
  return ImapError::io(e.text, e.timed_out);
}

ImapResult<Response> Client::read_response() {
  std::array<char, kReadChunk> chunk;
  while (true) {
    // Buffered responses go first: one chunk may hold several, and reading again before they are
    // used up could wait on a server that has nothing more to send.
    if (auto response = reader_.next()) return std::move(*response);
    start_wait();
    auto n = stream_->read_some(chunk);
    if (!n) return std::unexpected(stream_error(n.error()));
    if (*n == 0) return std::unexpected(ImapError::connection_lost());
    reader_.feed(std::string_view(chunk.data(), *n));
  }
}

ImapResult<std::string> Client::send(std::string_view text) {
  std::string tag = tags_.next();
  if (auto written = write_bytes(command_line(tag, text)); !written) return std::unexpected(written.error());
  return tag;
}

ImapResult<void> Client::write_bytes(std::string_view bytes) {
  // 150,000 bytes go out as 65,536, 65,536 and 18,928, each with its own wait. The body runs once
  // even for empty input.
  do {
    const std::string_view piece = bytes.substr(0, kWriteChunk);
    start_wait();
    if (auto written = stream_->write_all(piece); !written) return std::unexpected(stream_error(written.error()));
    bytes.remove_prefix(piece.size());
  } while (!bytes.empty());
  return {};
}

ImapResult<Reply> Client::collect(std::string_view tag) {
  Reply reply;
  while (true) {
    auto response = read_response();
    if (!response) return std::unexpected(response.error());
    if (auto* done = std::get_if<TaggedResponse>(&*response)) {
      if (done->tag != tag) continue;  // a stray completion of nothing we sent
      reply.completion = std::move(done->body);
      return reply;
    }
    // A command with a synchronizing literal therefore cannot use run: its caller has to send,
    // read the continuation itself, write the literal and only then collect.
    if (std::holds_alternative<ContinuationRequest>(*response)) {
      return std::unexpected(ImapError::parse("unexpected continuation request"));
    }
    reply.untagged.push_back(std::move(*response));
  }
}

ImapResult<Reply> Client::run(std::string_view text) {
  auto tag = send(text);
  if (!tag) return std::unexpected(tag.error());
  return collect(*tag);
}

// On a refusal the untagged responses are lost with the reply; callers that need them use run and
// check the completion themselves.
ImapResult<Reply> Client::run_ok(std::string_view text) {
  auto reply = run(text);
  if (!reply) return reply;
  if (auto ok = require_ok(reply->completion); !ok) return std::unexpected(ok.error());
  return reply;
}

}  // namespace vandorelle::providers::imap::client
