// Any HTML a message may carry renders to text without crashing, within the
// bounds whatever its shape, and the same every time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "providers/html_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view html(reinterpret_cast<const char*>(data), size);
  auto a = vandorelle::providers::html_to_text(html);
  if (a != vandorelle::providers::html_to_text(html)) std::abort();
  return 0;
}
