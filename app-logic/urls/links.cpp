#include "app-logic/urls/urls.hpp"

#include <algorithm>
#include <array>

#include "core/text.hpp"

namespace vandorelle::app_logic::urls {
namespace {

bool stripped_at_ends(unsigned char c) { return c <= 0x20; }
bool stripped_anywhere(char c) { return c == '\t' || c == '\n' || c == '\r'; }

std::string normalized(std::string_view url) {
  auto begin = std::find_if_not(url.begin(), url.end(), [](char c) { return stripped_at_ends(c); });
  auto end = std::find_if_not(url.rbegin(), std::make_reverse_iterator(begin),
                              [](char c) { return stripped_at_ends(c); })
                 .base();
  std::string out;
  std::copy_if(begin, end, std::back_inserter(out), [](char c) { return !stripped_anywhere(c); });
  return out;
}

std::string lower_scheme(std::string_view url) {
  auto colon = url.find(':');
  return colon == std::string_view::npos ? std::string() : core::text::ascii_lower(url.substr(0, colon));
}

}  // namespace

std::expected<std::string, std::string> openable_link(std::string_view url) {
  static constexpr std::array<std::string_view, 3> kAllowed = {"http", "https", "mailto"};
  std::string clean = normalized(url);
  std::string scheme = lower_scheme(clean);
  if (std::find(kAllowed.begin(), kAllowed.end(), scheme) == kAllowed.end()) {
    return std::unexpected(scheme.empty() ? std::string("the link has no scheme")
                                          : "links of the kind \"" + scheme + ":\" are not opened");
  }
  return scheme == "mailto" ? safe_mailto(clean) : clean;
}

}  // namespace vandorelle::app_logic::urls
