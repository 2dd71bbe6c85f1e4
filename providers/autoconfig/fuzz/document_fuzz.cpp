/*
 * Feeds arbitrary bytes to read_document and drops the result: only a crash or sanitizer report
 * fails.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "providers/autoconfig/document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vandorelle::providers::autoconfig::read_document(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
