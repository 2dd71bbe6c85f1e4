/*
 * Feeds arbitrary bytes to the manifest parser under libFuzzer and, when both manifest and tag
 * parse, traps unless the version survives being printed and parsed again.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "updater/manifest.hpp"
#include "updater/semver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto manifest = vandorelle::updater::parse_manifest(text)) {
    if (auto version = vandorelle::updater::Version::parse(manifest->release.tag)) {
      // Text form and parse must agree.
      if (*vandorelle::updater::Version::parse(version->to_string()) != *version) __builtin_trap();
    }
  }
  return 0;
}
