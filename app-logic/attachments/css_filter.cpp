/*
 * Cuts CSS into pieces at top-level delimiters and removes those whose normalised form holds a
 * forbidden word. filter_css drives the work: for_each_piece hands it each piece, css_forbidden
 * builds the check form of that piece and searches it, and pieces that pass are copied from the
 * original text. The normalised text serves only for the search.
 */
#include "app-logic/attachments/css_filter.hpp"

#include <array>

namespace vandorelle::app_logic::attachments {
namespace {

using namespace std::string_view_literals;

// Entries are compared with the check form, so they must be lower-case and free of white space; an
// entry with a capital letter could never match. The parenthesis keeps a plain word such as
// "image" from matching.
constexpr std::array kForbidden = {"url("sv,        "image-set("sv, "image("sv,  "expression("sv,
                                   "@import"sv,     "-moz-binding"sv, "behavior"sv, "src("sv};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool hex_digit(char c) { return hex_value(c) >= 0; }
bool css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void append_utf8(std::string& out, unsigned long cp) {
  // Zero, surrogates and out-of-range values become U+FFFD, as CSS prescribes, so the bytes
  // appended are valid UTF-8.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes the escape whose backslash is at css[i]; returns the index after it.
std::size_t decode_escape(std::string_view css, std::size_t i, std::string& out) {
  ++i;
  if (i >= css.size()) return i;
  if (!hex_digit(css[i])) {
    // A backslash before a line break yields nothing; before any other non-hex character it yields
    // that character.
    if (css[i] != '\n' && css[i] != '\r' && css[i] != '\f') out.push_back(ascii_lower(css[i]));
    return i + 1;
  }
  unsigned long cp = 0;
  std::size_t n = 0;
  // At most six hex digits belong to an escape, and one white space character after them is
  // swallowed: "\72 l" gives 0x72, which is "r", and the "l" follows directly.
  for (; n < 6 && i < css.size() && hex_digit(css[i]); ++n, ++i) cp = cp * 16 + static_cast<unsigned long>(hex_value(css[i]));
  if (i < css.size() && css_space(css[i])) ++i;
  const std::size_t before = out.size();
  append_utf8(out, cp);
  for (std::size_t k = before; k < out.size(); ++k) out[k] = ascii_lower(out[k]);
  return i;
}

// Splits CSS into pieces ending at a top-level ';', '{' or '}' (outside
// strings and comments); the delimiter stays with its piece.
template <typename Sink>
void for_each_piece(std::string_view css, Sink&& sink) {
  std::size_t start = 0;
  char quote = 0;
  for (std::size_t i = 0; i < css.size(); ++i) {
    const char c = css[i];
    if (c == '\\') {
      // The escaped character is skipped, so "\;" does not end a piece and an escaped quote does
      // not open or close a string.
      ++i;
    } else if (quote != 0) {
      if (c == quote || c == '\n') quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      const auto end = css.find("*/", i + 2);
      // Stops on the closing slash, as the loop's own increment steps past it; an unclosed comment
      // runs to the end of the input.
      i = end == std::string_view::npos ? css.size() : end + 1;
    } else if (c == ';' || c == '{' || c == '}') {
      sink(css.substr(start, i - start), c);
      start = i + 1;
    }
  }
  if (start < css.size()) sink(css.substr(start), '\0');
}

}  // namespace

std::string css_check_form(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  for (std::size_t i = 0; i < css.size();) {
    if (css[i] == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      const auto end = css.find("*/", i + 2);
      i = end == std::string_view::npos ? css.size() : end + 2;
    } else if (css[i] == '\\') {
      i = decode_escape(css, i, out);
    } else {
      if (!css_space(css[i])) out.push_back(ascii_lower(css[i]));
      ++i;
    }
  }
  return out;
}

bool css_forbidden(std::string_view css) {
  const std::string form = css_check_form(css);
  for (auto word : kForbidden) {
    if (form.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string filter_css(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  for_each_piece(css, [&](std::string_view piece, char delimiter) {
    if (!css_forbidden(piece)) out.append(piece);
    // The delimiter is written even when its piece is dropped, which keeps braces paired:
    // "a{background:url(x);color:red}" becomes "a{;color:red}".
    if (delimiter != '\0') out.push_back(delimiter);
  });
  return out;
}

}  // namespace vandorelle::app_logic::attachments
