#include "app-logic/body/link_finder.hpp"

#include <array>

#include "app-logic/body/utf8.hpp"
#include "core/text.hpp"

namespace vandorelle::app_logic::body {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) { return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// Start of the scheme ending at the ':' at `colon`, or npos when there is none.
std::size_t scheme_start(std::string_view text, std::size_t colon) {
  std::size_t start = colon;
  while (start > 0 && is_scheme_char(text[start - 1])) --start;
  // A scheme begins with a letter: skip leading digits and signs.
  while (start < colon && !is_alpha(text[start])) ++start;
  return start < colon ? start : std::string_view::npos;
}

// Where the part after the scheme begins: past "://" for any scheme, past
// ':' for the schemes written without slashes; npos when neither.
std::size_t rest_start(std::string_view text, std::size_t start, std::size_t colon) {
  if (text.substr(colon, 3) == "://") return colon + 3;
  if (core::text::ascii_lower(text.substr(start, colon - start)) == "mailto") return colon + 1;
  return std::string_view::npos;
}

bool ends_url(char32_t c) {
  return c < 0x20 || c == 0x7F || utf8::is_white_space(c) || c == '<' || c == '>' || c == '"' || c == '`';
}

// Scans the URL body; a closing bracket without its opener ends the URL, as
// in "(see https://example.org/a)".
std::size_t scan_end(std::string_view text, std::size_t pos) {
  constexpr std::array<std::pair<char, char>, 3> kPairs{{{'(', ')'}, {'[', ']'}, {'{', '}'}}};
  std::array<int, 3> open{};
  while (pos < text.size()) {
    const auto d = utf8::decode(text, pos);
    if (ends_url(d.code_point)) break;
    bool stop = false;
    for (std::size_t k = 0; k < kPairs.size(); ++k) {
      if (d.code_point == static_cast<char32_t>(kPairs[k].first)) ++open[k];
      if (d.code_point == static_cast<char32_t>(kPairs[k].second) && open[k]-- == 0) stop = true;
    }
    if (stop) break;
    pos += d.length;
  }
  return pos;
}

// Sentence punctuation after a URL is not part of it.
std::size_t trim_trailing(std::string_view text, std::size_t begin, std::size_t end) {
  constexpr std::string_view kTrailing = ".,:;!?'*";
  while (end > begin && kTrailing.find(text[end - 1]) != std::string_view::npos) --end;
  return end;
}

}  // namespace

std::vector<LinkSpan> find_links(std::string_view text) {
  std::vector<LinkSpan> links;
  std::size_t from = 0;
  for (std::size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
    if (colon < from) continue;
    const std::size_t start = scheme_start(text, colon);
    if (start == std::string_view::npos || start < from) continue;
    const std::size_t rest = rest_start(text, start, colon);
    if (rest == std::string_view::npos) continue;
    const std::size_t end = trim_trailing(text, rest, scan_end(text, rest));
    if (end == rest) continue;
    links.push_back({start, end});
    from = end;
  }
  return links;
}

}  // namespace vandorelle::app_logic::body
