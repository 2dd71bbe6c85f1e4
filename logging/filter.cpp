/*
 * Turns filter text into directives and decides from them whether an event is written.
 * for_each_directive cuts the text at commas, parse_directive reads each piece, and add files it
 * under targeted_ or rest_. The strict and lenient parsers share this path and differ in what a
 * bad piece does. allows depends on the order that add keeps.
 */
#include "logging/filter.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

namespace vandorelle::logging {
namespace {

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// The index in kNames is the result, so the order must match the Level values: "warn" gives 2, and
// "off" gives 0, below every level.
std::optional<int> parse_level(std::string_view text) {
  static constexpr std::array<std::string_view, 6> kNames = {"off", "error", "warn", "info", "debug", "trace"};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (equals_ignoring_case(text, kNames[i])) return static_cast<int>(i);
  }
  return std::nullopt;
}

template <typename F>
void for_each_directive(std::string_view text, F&& f) {
  while (true) {
    const auto comma = text.find(',');
    const std::string_view part = trim(text.substr(0, comma));
    // Blank pieces are passed over, so "warn,," holds one directive and a trailing comma is no
    // error.
    if (!part.empty()) f(part);
    if (comma == std::string_view::npos) return;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

std::expected<Filter::Directive, std::string> Filter::parse_directive(std::string_view text) {
  const auto eq = text.find('=');
  // An empty target marks a bare level, which is why "=info" is refused below instead of being
  // taken for one.
  const std::string_view target = eq == std::string_view::npos ? std::string_view{} : trim(text.substr(0, eq));
  const std::string_view level = eq == std::string_view::npos ? text : trim(text.substr(eq + 1));
  if (eq != std::string_view::npos && target.empty()) {
    return std::unexpected(fmt::format("directive without a target: {}", text));
  }
  const auto max_level = parse_level(level);
  if (!max_level) return std::unexpected(fmt::format("not a level: {}", level));
  return Directive{std::string(target), *max_level};
}

void Filter::add(Directive directive) {
  if (directive.target.empty()) {
    rest_ = directive.max_level;
    return;
  }
  // Stable insertion keeps the later of two equal targets in front, so it wins.
  const auto pos = std::ranges::find_if(targeted_, [&](const Directive& d) {
    // Goes in before the first target of equal or shorter length: with lengths 9, 5, 3 a new 5
    // lands just after the 9.
    return d.target.size() <= directive.target.size();
  });
  targeted_.insert(pos, std::move(directive));
}

std::expected<Filter, std::string> Filter::parse(std::string_view text) {
  Filter filter;
  std::optional<std::string> error;
  std::size_t count = 0;
  for_each_directive(text, [&](std::string_view part) {
    ++count;
    auto directive = parse_directive(part);
    if (!directive) {
      if (!error) error = directive.error();
      return;
    }
    filter.add(std::move(*directive));
  });
  if (error) return std::unexpected(*error);
  if (count == 0) return std::unexpected(std::string("empty filter"));
  return filter;
}

Filter Filter::parse_lenient(std::string_view text) {
  Filter filter;
  for_each_directive(text, [&](std::string_view part) {
    if (auto directive = parse_directive(part)) filter.add(std::move(*directive));
  });
  return filter;
}

Filter Filter::from_variable(const char* value) {
  if (value != nullptr) {
    if (auto filter = parse(value)) return std::move(*filter);
  }
  return parse_lenient(kDefaultFilter);
}

bool Filter::allows(Level level, std::string_view target) const noexcept {
  const int wanted = static_cast<int>(level);
  // The first match is the longest and its verdict is final, even against a laxer rest_: under
  // "net=off,info" an error for "net::tcp" tests 1 <= 0 and is refused.
  for (const Directive& d : targeted_) {
    if (target.starts_with(d.target)) return wanted <= d.max_level;
  }
  return rest_ && wanted <= *rest_;
}

}  // namespace vandorelle::logging
