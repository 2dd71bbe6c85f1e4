#include "app-logic/urls/urls.hpp"

#include <algorithm>
#include <array>

#include "core/text.hpp"

namespace vandorelle::app_logic::urls {
namespace {

using namespace std::string_view_literals;
using core::text::ascii_lower;
using core::text::c0_or_space;

constexpr std::array kSchemes = {
    "bitcoin"sv, "ftp"sv,  "ftps"sv,    "geo"sv,  "http"sv, "https"sv, "im"sv,  "irc"sv,   "ircs"sv,
    "magnet"sv,  "mailto"sv, "mms"sv,   "mx"sv,   "news"sv, "nntp"sv,  "openpgp4fpr"sv, "sip"sv, "sms"sv,
    "smsto"sv,   "ssh"sv,  "tel"sv,     "url"sv,  "webcal"sv, "wtai"sv, "xmpp"sv,
};
static_assert(kSchemes.size() == 25);

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A letter first, then letters, digits, "+", "-" and ".".
bool scheme_char(char c, bool first) {
  return ascii_alpha(c) || (!first && (ascii_digit(c) || c == '+' || c == '-' || c == '.'));
}

}  // namespace

std::optional<std::string> url_scheme(std::string_view url) {
  // URL parsers drop leading and trailing C0 controls and spaces, then every
  // tab and newline wherever it is, before reading the scheme.
  while (!url.empty() && c0_or_space(url.front())) url.remove_prefix(1);
  while (!url.empty() && c0_or_space(url.back())) url.remove_suffix(1);
  std::string scheme;
  for (char c : url) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ':') break;
    if (!scheme_char(c, scheme.empty())) return std::nullopt;  // "no scheme": the parser reads it as relative
    scheme.push_back(ascii_lower(c));
  }
  const bool has_colon = std::any_of(url.begin(), url.end(), [](char c) { return c == ':'; });
  if (scheme.empty() || !has_colon) return std::nullopt;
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
  if (!scheme || std::find(kSchemes.begin(), kSchemes.end(), *scheme) == kSchemes.end()) return false;
  return (*scheme != "http" && *scheme != "https") || public_web_url(url);
}

}  // namespace vandorelle::app_logic::urls
