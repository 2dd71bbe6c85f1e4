// Any body: the sanitised document is a fixed point and, re-parsed, holds
// nothing the allow-lists forbid.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app-logic/sanitizer/sanitize.hpp"
#include "app-logic/tests/sanitize_audit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  const std::string out = vandorelle::app_logic::sanitizer::sanitize_email_html(html);
  // Sanitising a second time must change nothing; a difference means the first pass left something
  // it would itself rewrite.
  if (vandorelle::app_logic::sanitizer::sanitize_email_html(out) != out) {
    std::fprintf(stderr, "not a fixed point:\n%s\n", out.c_str());
    std::abort();
  }
  // Stability alone does not show that the output obeys the allow-lists, so it is audited
  // separately.
  const auto found = vandorelle::app_logic::testing::audit_sanitized(out);
  if (!found.empty()) {
    std::fprintf(stderr, "forbidden: %s\n%s\n", found.front().c_str(), out.c_str());
    // Aborting is how the fuzzer learns of a failing input; only the first finding is printed.
    std::abort();
  }
  return 0;
}
