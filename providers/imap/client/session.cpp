/*
 * Stateless helpers that read the seen mark of a FETCH response and write UIDs as command text.
 */
#include "providers/imap/client/session.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace vandorelle::providers::imap::client {

// Without FLAGS the answer is false, as for an unseen message.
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

// 3,4,5,9 gives "3:5,9", while descending or repeated UIDs stay single. A run stops at the largest
// 32-bit value, because adding 1 would wrap to 0.
std::string uid_set_ranges(std::span<const std::uint32_t> uids) {
  std::string out;
  out.reserve(uids.size() * 7);
  for (std::size_t i = 0; i < uids.size();) {
    // A run of consecutive ascending UIDs names the same messages as "first:last".
    std::size_t last = i;
    while (last + 1 < uids.size() && uids[last] != std::numeric_limits<std::uint32_t>::max() && uids[last + 1] == uids[last] + 1) ++last;
    if (i > 0) out += ',';
    out += last > i ? fmt::format("{}:{}", uids[i], uids[last]) : fmt::format("{}", uids[i]);
    i = last + 1;
  }
  return out;
}

}  // namespace vandorelle::providers::imap::client
