// Escaped log text must stay on one line, be valid UTF-8, contain no control
// character and no unescaped quote, whatever bytes a server sent.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "logging/line_format.hpp"
#include "logging/utf8.hpp"

namespace {

void check_escapes(std::string_view out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '"') std::abort();
    if (out[i] != '\\') continue;
    if (++i == out.size()) std::abort();
    const char kind = out[i];
    if (kind == 'u') {
      const auto close = out.find('}', i);
      if (out.substr(i, 2) != "u{" || close == std::string_view::npos || close - i > 8) std::abort();
      i = close;
    } else if (std::string_view("nrt\"\\").find(kind) == std::string_view::npos) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vandorelle::logging;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string escaped;
  StringOut out{escaped};
  write_escaped(out, text, true);

  if (!is_valid_utf8(escaped)) std::abort();
  char32_t cp = 0;
  for (std::size_t i = 0; i < escaped.size();) {
    const std::size_t len = utf8_sequence(escaped, i, cp);
    if (detail::is_control(cp)) std::abort();
    i += len;
  }
  check_escapes(escaped);
  return 0;
}
