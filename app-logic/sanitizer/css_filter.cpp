#include "app-logic/sanitizer/css_filter.hpp"

#include <algorithm>
#include <array>

#include "app-logic/urls/urls.hpp"

namespace vandorelle::app_logic::sanitizer {
namespace {

using namespace std::string_view_literals;

// Looked for in the check form once the url() tokens of public web URLs
// are taken out: any other url() is a URL the filter does not let through.
// @import stays out whatever its URL: the sheet it loads is never filtered.
constexpr std::array kForbidden = {"url("sv,    "image-set("sv,    "image("sv, "expression("sv,
                                   "@import"sv, "-moz-binding"sv, "src("sv};
// Property names that attach code to an element (after the "*" and "_"
// prefixes of old hacks, which some engines ignored).
constexpr std::array kBehaviorProperties = {"behavior:"sv, "-ms-behavior:"sv};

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
    if (css[i] != '\n' && css[i] != '\r' && css[i] != '\f') out.push_back(ascii_lower(css[i]));
    return i + 1;
  }
  unsigned long cp = 0;
  std::size_t n = 0;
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
      ++i;
    } else if (quote != 0) {
      if (c == quote || c == '\n') quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      const auto end = css.find("*/", i + 2);
      i = end == std::string_view::npos ? css.size() : end + 1;
    } else if (c == ';' || c == '{' || c == '}') {
      sink(css.substr(start, i - start), c);
      start = i + 1;
    }
  }
  if (start < css.size()) sink(css.substr(start), '\0');
}

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

std::size_t skip_space(std::string_view css, std::size_t i) {
  while (i < css.size() && css_space(css[i])) ++i;
  return i;
}

// The end of the comment or string that starts at css[i], or i when none does.
std::size_t skip_opaque(std::string_view css, std::size_t i) {
  if (css.substr(i).starts_with("/*")) {
    const auto end = css.find("*/", i + 2);
    return end == std::string_view::npos ? css.size() : end + 2;
  }
  if (css[i] != '"' && css[i] != '\'') return i;
  for (std::size_t j = i + 1; j < css.size(); ++j) {
    if (css[j] == '\\') ++j;
    else if (css[j] == css[i] || css[j] == '\n') return j + 1;
  }
  return css.size();
}

// Reads the name starting at css[i] as a CSS tokenizer does (escapes
// decoded, ASCII lower-cased) into `name`; returns the index after it.
std::size_t read_name(std::string_view css, std::size_t i, std::string& name) {
  while (i < css.size()) {
    if (css[i] == '\\' && i + 1 < css.size() && css[i + 1] != '\n') i = decode_escape(css, i, name);
    else if (name_char(css[i])) name.push_back(ascii_lower(css[i++]));
    else break;
  }
  return i;
}

// Reads a quoted url() argument; returns the index after the closing quote,
// or npos for a string a newline breaks.
std::size_t read_string(std::string_view css, std::size_t i, std::string& value) {
  const char quote = css[i++];
  while (i < css.size() && css[i] != quote) {
    if (css[i] == '\n' || css[i] == '\r' || css[i] == '\f') return std::string_view::npos;
    if (css[i] == '\\' && i + 1 < css.size() && (css[i + 1] == '\n' || css[i + 1] == '\f')) i += 2;
    else if (css[i] == '\\') i = decode_escape(css, i, value);
    else value.push_back(css[i++]);
  }
  return i < css.size() ? i + 1 : std::string_view::npos;
}

// Reads an unquoted url() argument up to, not including, its ")"; npos for
// what a tokenizer makes a bad URL of.
std::size_t read_unquoted(std::string_view css, std::size_t i, std::string& value) {
  while (i < css.size() && css[i] != ')') {
    const char c = css[i];
    if (css_space(c)) {
      const std::size_t end = skip_space(css, i);
      return end < css.size() && css[end] == ')' ? end : std::string_view::npos;
    }
    if (c == '"' || c == '\'' || c == '(' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return std::string_view::npos;
    if (c == '\\') {
      if (i + 1 >= css.size() || css[i + 1] == '\n') return std::string_view::npos;
      i = decode_escape(css, i, value);
    } else {
      value.push_back(css[i++]);
    }
  }
  return i;
}

// The end of the url() token whose argument starts at css[i] when it names
// a public web URL, else npos.
std::size_t web_url_token_end(std::string_view css, std::size_t i) {
  std::string value;
  i = skip_space(css, i);
  if (i < css.size() && (css[i] == '"' || css[i] == '\'')) {
    i = read_string(css, i, value);
    if (i != std::string_view::npos) i = skip_space(css, i);
  } else {
    i = read_unquoted(css, i, value);
  }
  if (i >= css.size() || css[i] != ')' || !urls::public_web_url(value)) return std::string_view::npos;
  return i + 1;
}

// The CSS with every url() token of a public web URL taken out, so that the
// check sees only what else it holds. Only a name that starts a token counts:
// "xurl(" is no url() to a browser.
std::string without_web_urls(std::string_view css) {
  std::string out;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < css.size();) {
    if (const std::size_t end = skip_opaque(css, i); end != i) {
      i = end;
      continue;
    }
    const bool token_start = (name_char(css[i]) || css[i] == '\\') && (i == 0 || !name_char(css[i - 1]));
    std::string name;
    const std::size_t after = token_start ? read_name(css, i, name) : i;
    if (after == i) {
      i += css[i] == '\\' ? 2 : 1;
      continue;
    }
    const bool url = name == "url" && after < css.size() && css[after] == '(';
    const std::size_t end = url ? web_url_token_end(css, after + 1) : std::string_view::npos;
    if (end == std::string_view::npos) {
      i = after;
      continue;
    }
    out.append(css.substr(kept, i - kept));
    kept = i = end;
  }
  if (kept < css.size()) out.append(css.substr(kept));
  return out;
}

// The property a declaration sets, as the check form reads it.
bool behavior_property(std::string_view form) {
  const auto start = form.find_first_not_of("*_");
  if (start == std::string_view::npos) return false;
  return std::any_of(kBehaviorProperties.begin(), kBehaviorProperties.end(),
                     [&](std::string_view name) { return form.substr(start).starts_with(name); });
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
  const std::string form = css_check_form(without_web_urls(css));
  for (auto word : kForbidden) {
    if (form.find(word) != std::string::npos) return true;
  }
  return behavior_property(form);
}

std::string filter_css(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  for_each_piece(css, [&](std::string_view piece, char delimiter) {
    if (!css_forbidden(piece)) out.append(piece);
    if (delimiter != '\0') out.push_back(delimiter);
  });
  return out;
}

}  // namespace vandorelle::app_logic::sanitizer
