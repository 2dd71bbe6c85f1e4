// Feeds arbitrary server bytes to the response reader, split at a point the
// input chooses, and checks that it never crashes, never grows without bound
// and gives the same responses as when fed whole.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "providers/imap/client/response_reader.hpp"

namespace {

using vandorelle::providers::imap::client::ResponseReader;

std::vector<std::size_t> kinds(std::string_view bytes, std::size_t piece) {
  ResponseReader reader;
  std::vector<std::size_t> out;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    reader.feed(bytes.substr(at, piece));
    while (auto r = reader.next()) {
      out.push_back(*r ? r->value().index() : 100);
      if (!*r) return out;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (kinds(bytes, piece) != kinds(bytes, bytes.size() + 1)) __builtin_trap();
  return 0;
}
