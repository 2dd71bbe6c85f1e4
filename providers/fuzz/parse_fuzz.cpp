// Any bytes a server may send as a message must parse or be rejected,
// never crash, and parsing must be deterministic; read as a header block
// they must give what the whole-message parser gives.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <span>

#include "providers/parse.hpp"

namespace {

using vandorelle::providers::parse::ParsedMessage;

// Field-by-field equality of two parses. A field missing from this list can differ unnoticed, so a
// new one belongs here too.
bool same(const ParsedMessage& a, const ParsedMessage& b) {
  const auto& x = a.message;
  const auto& y = b.message;
  auto same_address = [](const auto& p, const auto& q) {
    return p.address == q.address && p.display_name == q.display_name;
  };
  auto same_list = [&](const auto& p, const auto& q) {
    // With both ends given, lists of different lengths are unequal and neither is read past its
    // end.
    return std::equal(p.begin(), p.end(), q.begin(), q.end(), same_address);
  };
  // The date is compared as a value and as RFC 3339 text, so a difference in either counts.
  return x.id == y.id && same_address(x.from, y.from) && same_list(x.to, y.to) && same_list(x.cc, y.cc) &&
         x.date == y.date && x.date.to_rfc3339() == y.date.to_rfc3339() && x.subject == y.subject &&
         x.body_text == y.body_text && x.body_html == y.body_html && x.attachments == y.attachments &&
         a.payloads == b.payloads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> raw(data, size);
  // One account for all three calls, so that differing ids cannot come from differing arguments.
  vandorelle::core::Uuid account;
  auto a = vandorelle::providers::parse::parse_message_full(raw, account, "INBOX", false);
  auto b = vandorelle::providers::parse::parse_message_full(raw, account, "INBOX", false);
  if (a.has_value() != b.has_value()) std::abort();
  if (a) {
    // The counts are compared first because the loop uses a payload's index for the attachments as
    // well.
    if (a->message.id != b->message.id || a->message.attachments.size() != a->payloads.size()) std::abort();
    for (std::size_t i = 0; i < a->payloads.size(); ++i) {
      if (a->message.attachments[i].size != a->payloads[i].size()) std::abort();
    }
  }
  auto c = vandorelle::providers::parse::parse_header_block(raw, account, "INBOX", false);
  // Both parsers must also agree on rejecting. The first test ends the check when just one has a
  // value, so `same` sees two messages or is not called.
  if (a.has_value() != c.has_value() || (a && !same(*a, *c))) std::abort();
  return 0;
}
