/*
 * Splits version text from the right end inwards, build metadata, then pre-release, then the three
 * numbers, and gives up with an empty result at the first part that breaks the rules. Identifiers
 * are kept as text, so to_string gives back what was parsed, and they are ordered without being
 * converted to integers, whatever their length.
 */
#include "updater/semver.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace vandorelle::updater {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// "0" is accepted and "01" is not. from_chars reports a value that does not fit 64 bits as an
// error, so 18446744073709551616 is refused too.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!is_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t at = s.find(separator, start);
    // Empty parts are kept, so "1..2" gives three parts and the empty one is refused later. At the
    // last part `at` is npos and substr cuts the huge length to what is left. The views point into
    // `s`.
    parts.push_back(s.substr(start, at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Dot-separated identifiers; pre-release numbers may not have leading zeros.
std::optional<std::vector<std::string>> identifiers(std::string_view s, bool numbers_strict) {
  std::vector<std::string> out;
  for (auto part : split(s, '.')) {
    if (!is_identifier(part)) return std::nullopt;
    if (numbers_strict && is_digits(part) && !number(part)) return std::nullopt;
    out.emplace_back(part);
  }
  return out;
}

// Numbers rank below words. "007" against "10" is compared as "7" against "10", and with the zeros
// gone the shorter one is smaller; "07" and "7" have equal values, so the longer text ranks
// higher. An identifier of zeros only strips to nothing, as min() turns npos into its size.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_num = is_digits(a), b_num = is_digits(b);
  if (a_num && b_num) {
    // Build metadata may carry leading zeros: compare the values, then the texts.
    const auto sa = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
    const auto sb = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
    if (sa.size() != sb.size()) return sa.size() <=> sb.size();
    if (auto c = sa.compare(sb) <=> 0; c != 0) return c;
    return a.size() <=> b.size();
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  // When one list starts with the whole of the other, the shorter ranks lower: alpha is below
  // alpha.1.
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += '.';
    out += part;
  }
  return out;
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
  Version v;
  // The plus sign is looked for first because build metadata may contain hyphens: in 1.0.0+a-b the
  // hyphen starts no pre-release.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    auto build = identifiers(text.substr(plus + 1), false);
    if (!build) return std::nullopt;
    v.build = std::move(*build);
    text = text.substr(0, plus);
  }
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    auto pre = identifiers(text.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre = std::move(*pre);
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string Version::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + join(pre);
  if (!build.empty()) out += "+" + join(build);
  return out;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
  // An empty pre-release ranks highest, the opposite of what compare_identifiers gives for an
  // empty list, so it is settled first.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_identifiers(a.pre, b.pre); c != 0) return c;
  return compare_identifiers(a.build, b.build);
}

}  // namespace vandorelle::updater
