#include "app-logic/urls/urls.hpp"

#include <glib.h>

#include <algorithm>

namespace vandorelle::app_logic::urls {
namespace {

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

// "example.org", "www.example.co.uk", "bücher.example": labels of letters,
// digits and hyphens (or any non-ASCII) with at least one dot and a last
// label of two characters or more.
bool host_name(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  const auto last_dot = host.rfind('.');
  if (last_dot == std::string_view::npos || host.size() - last_dot - 1 < 2) return false;
  bool label_start = true;
  for (char c : host) {
    if (c == '.') {
      if (label_start) return false;
      label_start = true;
      continue;
    }
    if (!g_ascii_isalnum(c) && c != '-' && static_cast<unsigned char>(c) < 0x80) return false;
    label_start = false;
  }
  return !label_start;
}

// The host a link's text names, or nothing when the text is no URL and no
// host name (ordinary words, an e-mail address).
std::optional<std::string_view> text_host(std::string_view text) {
  text = trimmed(text);
  if (text.empty() || std::any_of(text.begin(), text.end(), ascii_space)) return std::nullopt;
  if (const std::size_t prefix = urls::authority_prefix(text)) return urls::authority_host(text.substr(prefix));
  const std::string_view host = text.substr(0, text.find_first_of("/?#:"));
  if (!host_name(host)) return std::nullopt;
  return host;
}

std::string_view without_www(std::string_view host) { return host.starts_with("www.") ? host.substr(4) : host; }

}  // namespace

std::optional<std::string> link_host(std::string_view url) {
  const auto written = url_host(url);
  if (!written || written->empty()) return std::nullopt;
  return shown_host(*written);
}

std::optional<std::string> misleading_link_host(std::string_view text, std::string_view target) {
  if (lookalike_host(target)) return link_host(target);
  const auto named = text_host(text);
  if (!named) return std::nullopt;
  const auto real = link_host(target);
  if (!real) return std::string(trimmed(target));
  if (without_www(shown_host(*named)) == without_www(*real)) return std::nullopt;
  return real;
}

}  // namespace vandorelle::app_logic::urls
