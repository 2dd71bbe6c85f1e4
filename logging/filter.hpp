#pragma once
// Which events are written: comma-separated directives, each `target=level`
// or a bare `level` (error, warn, info, debug, trace or off, any case). A
// directive's target covers every event target that begins with it as text;
// the longest covering target decides, a bare level covers the rest, and
// without one the rest is off.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/log.hpp"

namespace vandorelle::logging {

inline constexpr std::string_view kDefaultFilter = "vandorelle=info,warn";
inline constexpr const char* kFilterVariable = "VANDORELLE_LOG";

class Filter {
 public:
  // Strict: any directive that does not parse, or no directive at all, fails.
  static std::expected<Filter, std::string> parse(std::string_view text);
  // Lenient: directives that do not parse are skipped.
  static Filter parse_lenient(std::string_view text);
  // The variable's value when set and valid, otherwise the default.
  static Filter from_variable(const char* value);

  // Reads only immutable data, so the crash path may call it.
  bool allows(Level level, std::string_view target) const noexcept;

 private:
  struct Directive {
    std::string target;
    int max_level;  // 0 = off, else the highest Level admitted
  };
  static std::expected<Directive, std::string> parse_directive(std::string_view text);
  void add(Directive directive);

  std::vector<Directive> targeted_;  // longest target first
  std::optional<int> rest_;
};

}  // namespace vandorelle::logging
