// Any bytes a server may send as a message must parse or be rejected,
// never crash, and parsing must be deterministic.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "providers/parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> raw(data, size);
  vandorelle::core::Uuid account;
  auto a = vandorelle::providers::parse::parse_message_full(raw, account, "INBOX", false);
  auto b = vandorelle::providers::parse::parse_message_full(raw, account, "INBOX", false);
  if (a.has_value() != b.has_value()) std::abort();
  if (a) {
    if (a->message.id != b->message.id || a->message.attachments.size() != a->payloads.size()) std::abort();
    for (std::size_t i = 0; i < a->payloads.size(); ++i) {
      if (a->message.attachments[i].size != a->payloads[i].size()) std::abort();
    }
  }
  return 0;
}
