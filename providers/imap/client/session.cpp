#include "providers/imap/client/session.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace vandorelle::providers::imap::client {

bool is_seen(const FetchResponse& response) {
  return response.flags && std::find(response.flags->begin(), response.flags->end(), "\\Seen") != response.flags->end();
}

std::string uid_set_text(std::span<const std::uint32_t> uids) {
  std::string out;
  out.reserve(uids.size() * 7);
  for (std::size_t i = 0; i < uids.size(); ++i) {
    if (i > 0) out += ',';
    out += fmt::format("{}", uids[i]);
  }
  return out;
}

}  // namespace vandorelle::providers::imap::client
