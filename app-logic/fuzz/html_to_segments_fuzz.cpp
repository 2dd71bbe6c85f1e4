// Any bytes as an HTML body: segmenting must not crash, must stay within the
// fuzzer's time and memory limits, and must yield valid UTF-8 without empty
// link-less segments.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app-logic/body/segments.hpp"
#include "app-logic/body/utf8.hpp"

namespace {

using namespace vandorelle::app_logic::body;

bool valid(std::string_view s) { return utf8::make_valid(s) == s; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  for (const auto& segment : html_to_segments(html)) {
    if (!valid(segment.text) || (segment.link && !valid(*segment.link))) std::abort();
    if (!segment.link && segment.text.empty()) std::abort();
  }
  return 0;
}
