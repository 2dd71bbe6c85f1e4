/*
 * Cuts the incoming bytes into whole responses and parses them one per call of next(). frame()
 * resumes where the last call stopped, and note_line() decides at each line break whether a
 * literal follows or the response is complete. The offsets share one buffer and keep start_ <=
 * line_start_ <= scan_, with frame_end_ at 0 until a response is complete. A framing error is kept
 * and repeated, while a response that merely fails to parse is skipped.
 */
#include "providers/imap/client/response_reader.hpp"

#include <charconv>
#include <cstring>

namespace vandorelle::providers::imap::client {
namespace {

using Announced = std::expected<std::optional<std::uint64_t>, std::string>;

// The size a line announces when it ends in "{n}" or "{n+}", if it does.
Announced announced_literal(std::string_view line) {
  if (line.empty() || line.back() != '}') return std::nullopt;
  const auto open = line.rfind('{');
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view digits = line.substr(open + 1, line.size() - open - 2);
  if (!digits.empty() && digits.back() == '+') digits.remove_suffix(1);
  // Braces around anything but digits, such as "{}" or "{abc}", are ordinary text.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t size = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
  if (ec != std::errc() || size > ResponseReader::kMaxLiteralBytes) {
    return std::unexpected(std::string("literal too large"));
  }
  return size;
}

}  // namespace

void ResponseReader::feed(std::string_view bytes) {
  if (failed_) return;
  buffer_.append(bytes);
}

ImapResult<void> ResponseReader::note_line(std::size_t line_end) {
  std::string_view line(buffer_.data() + line_start_, line_end - line_start_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Only where the grammar allows a string: "* OK [ALERT] read {5}" is text.
  const bool text_only = line_start_ == start_ && is_text_line(line);
  auto literal = text_only ? Announced(std::nullopt) : announced_literal(line);
  if (!literal) return std::unexpected(ImapError::unparsable(literal.error(), line));
  // Tests presence, not size: "{0}" announces an empty literal, and the response still goes on
  // with the next line.
  if (*literal) {
    literal_left_ = **literal;
    line_start_ = line_end + 1;
  } else {
    frame_end_ = line_end + 1;
  }
  scan_ = line_end + 1;
  return {};
}

ImapResult<bool> ResponseReader::frame() {
  while (true) {
    if (literal_left_ > 0) {
      const std::uint64_t have = buffer_.size() - line_start_;
      if (have < literal_left_) return false;
      line_start_ += literal_left_;
      // Scanning resumes after the literal, so line breaks inside it do not end a line.
      scan_ = line_start_;
      literal_left_ = 0;
    }
    const void* nl = std::memchr(buffer_.data() + scan_, '\n', buffer_.size() - scan_);
    if (nl == nullptr) {
      // Remembers what was searched, so bytes arriving singly do not cause the line to be searched
      // again from its start.
      scan_ = buffer_.size();
      if (scan_ - line_start_ > kMaxLineBytes) {
        return std::unexpected(
            ImapError::unparsable("line too long", std::string_view(buffer_).substr(line_start_)));
      }
      return false;
    }
    const auto line_end = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data());
    if (line_end - line_start_ > kMaxLineBytes) {
      return std::unexpected(ImapError::unparsable("line too long", std::string_view(buffer_).substr(line_start_)));
    }
    if (auto noted = note_line(line_end); !noted) return std::unexpected(noted.error());
    if (frame_end_ > 0) return true;
  }
}

// Called when no complete response is left, so a batch is drained without moving the buffer for
// every response.
void ResponseReader::compact() {
  if (start_ == 0) return;
  buffer_.erase(0, start_);
  line_start_ -= start_;
  scan_ -= start_;
  start_ = 0;
}

std::optional<ImapResult<Response>> ResponseReader::next() {
  if (failed_) return std::unexpected(*failed_);
  auto framed = frame();
  if (!framed) {
    // Without a known end of the response there is no place to resume, so the error is kept and
    // the memory released.
    failed_ = framed.error();
    buffer_.clear();
    buffer_.shrink_to_fit();
    return std::unexpected(*failed_);
  }
  if (!*framed) {
    compact();
    return std::nullopt;
  }
  const std::string_view bytes(buffer_.data() + start_, frame_end_ - start_);
  auto parsed = parse_response(bytes);
  ImapResult<Response> out = parsed ? ImapResult<Response>(std::move(*parsed))
                                    : std::unexpected(ImapError::unparsable(parsed.error(), bytes));
  start_ = line_start_ = scan_ = frame_end_;
  frame_end_ = 0;
  return out;
}

}  // namespace vandorelle::providers::imap::client
