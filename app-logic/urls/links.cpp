/*
 * Checks a link's scheme against three permitted ones and gives back either the cleaned link or a
 * refusal text.
 */
#include "app-logic/urls/urls.hpp"

#include <algorithm>
#include <array>

namespace vandorelle::app_logic::urls {

std::expected<std::string, std::string> openable_link(std::string_view url) {
  static constexpr std::array<std::string_view, 3> kAllowed = {"http", "https", "mailto"};
  std::string clean = parser_input(url);
  const auto scheme = url_scheme(clean);
  if (!scheme) return std::unexpected(std::string("the link has no scheme"));
  if (std::find(kAllowed.begin(), kAllowed.end(), *scheme) == kAllowed.end())
    return std::unexpected("links of the kind \"" + *scheme + ":\" are not opened");
  return *scheme == "mailto" ? safe_mailto(clean) : clean;
}

}  // namespace vandorelle::app_logic::urls
