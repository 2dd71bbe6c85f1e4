/*
 * Sends commands over a logged-in stream and counts the reply bytes without parsing them. open
 * takes the stream out of a client; run then numbers each command and reads until completed finds
 * its tag on the last line. Only the end of the reply is kept in tail_, so memory stays small
 * however long the reply is.
 */
#include "providers/imap/client/raw_exchange.hpp"

#include <vector>

#include <fmt/format.h>

#include "providers/imap/client/connect.hpp"

namespace vandorelle::providers::imap::client {
namespace {
constexpr std::size_t kTailBytes = 4096;
constexpr std::size_t kReadChunk = 64 * 1024;
}  // namespace

core::provider::Result<RawExchange> RawExchange::open(const core::model::ImapConfig& config,
                                                      const core::model::AuthSecret& secret) {
  auto client = detail::open_client(config, secret, std::nullopt);
  if (!client) return std::unexpected(client.error());
  return RawExchange(client->release_stream());
}

bool RawExchange::completed(std::string_view tag) const {
  if (tail_.size() < 2 || !tail_.ends_with("\r\n")) return false;
  // Searching back from size - 2 skips the final "\n" and finds the one before the last line.
  const auto start = tail_.rfind('\n', tail_.size() - 2);
  const std::string_view last = std::string_view(tail_).substr(start == std::string::npos ? 0 : start + 1);
  // The space keeps tag R1 from matching a line of R12. The status after it is not looked at, so a
  // NO ends the wait too.
  return last.size() > tag.size() && last.starts_with(tag) && last[tag.size()] == ' ';
}

core::provider::Result<std::size_t> RawExchange::run(std::string_view command) {
  const std::string tag = fmt::format("R{}", ++count_);
  if (auto sent = stream_->write_all(fmt::format("{} {}\r\n", tag, command)); !sent) {
    return std::unexpected(core::provider::ProviderError::io(sent.error().text));
  }
  std::vector<char> chunk(kReadChunk);
  std::size_t total = 0;
  tail_.clear();
  while (!completed(tag)) {
    auto n = stream_->read_some(chunk);
    if (!n) return std::unexpected(core::provider::ProviderError::io(n.error().text));
    if (*n == 0) return std::unexpected(core::provider::ProviderError::other("imap: connection lost"));
    total += *n;
    tail_.append(chunk.data(), *n);
    if (tail_.size() > kTailBytes) tail_.erase(0, tail_.size() - kTailBytes);
  }
  return total;
}

}  // namespace vandorelle::providers::imap::client
