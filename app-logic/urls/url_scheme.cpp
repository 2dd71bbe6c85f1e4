/*
 * Finds the scheme at the front of a URL and decides by it whether the URL is admitted. Both
 * readers share one character rule, but url_scheme applies it to cleaned input while
 * authority_prefix takes the text raw.
 */
#include "app-logic/urls/urls.hpp"

#include <algorithm>
#include <array>

#include "core/text.hpp"

namespace vandorelle::app_logic::urls {
namespace {

using namespace std::string_view_literals;
using core::text::ascii_lower;

constexpr std::array kSchemes = {
    "bitcoin"sv, "ftp"sv,  "ftps"sv,    "geo"sv,  "http"sv, "https"sv, "im"sv,  "irc"sv,   "ircs"sv,
    "magnet"sv,  "mailto"sv, "mms"sv,   "mx"sv,   "news"sv, "nntp"sv,  "openpgp4fpr"sv, "sip"sv, "sms"sv,
    "smsto"sv,   "ssh"sv,  "tel"sv,     "url"sv,  "webcal"sv, "wtai"sv, "xmpp"sv,
};
// The array's size is deduced, so adding or removing a scheme stops the build until this count
// follows.
static_assert(kSchemes.size() == 25);

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A letter first, then letters, digits, "+", "-" and ".".
bool scheme_char(char c, bool first) {
  return ascii_alpha(c) || (!first && (ascii_digit(c) || c == '+' || c == '-' || c == '.'));
}

}  // namespace

std::optional<std::string> url_scheme(std::string_view url) {
  const std::string input = parser_input(url);
  const auto colon = input.find(':');
  if (colon == 0 || colon == std::string::npos) return std::nullopt;
  std::string scheme;
  // The scheme is empty just for the first character, so "a1:" passes and "1a:" gives nothing.
  for (char c : std::string_view(input).substr(0, colon)) {
    if (!scheme_char(c, scheme.empty())) return std::nullopt;  // "no scheme": the parser reads it as relative
    scheme.push_back(ascii_lower(c));
  }
  return scheme;
}

std::size_t authority_prefix(std::string_view text) {
  const auto colon = text.find("://");
  if (colon == 0 || colon == std::string_view::npos) return 0;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!scheme_char(text[i], i == 0)) return 0;
  }
  return colon + 3;
}

bool url_allowed(std::string_view url) {
  const auto scheme = url_scheme(url);
  // A relative URL must fail here, since host_allowed accepts URLs that name no host.
  if (!scheme || std::find(kSchemes.begin(), kSchemes.end(), *scheme) == kSchemes.end()) return false;
  return host_allowed(url);
}

}  // namespace vandorelle::app_logic::urls
