/*
 * Splits an address list at its commas and accepts it only if each element has a simple shape.
 * mailboxes cuts the value and gives each piece to mailbox, which checks the address with
 * is_addr_spec and the phrase before it with is_plain_phrase, then decodes the name. One refused
 * element refuses the whole list, so no partial result comes back. The addresses returned are
 * views into the value, which must outlive them.
 */
#include "providers/plain_addresses.hpp"

#include <gmime/gmime.h>

#include "providers/gmime_ptr.hpp"

namespace vandorelle::providers::parse::plain {
namespace {

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_atext(char c) { return is_alnum(c) || std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos; }

bool is_folding_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_folding_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_folding_space(s.back())) s.remove_suffix(1);
  return s;
}

// Runs of atext (letters, digits and hyphens in a domain) joined by single dots.
bool is_dot_atom(std::string_view s, bool domain) {
  if (s.empty() || s.front() == '.' || s.back() == '.') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.') {
      if (s[i - 1] == '.') return false;
    } else if (domain ? !(is_alnum(c) || c == '-') : !is_atext(c)) {
      return false;
    }
  }
  return true;
}

// GMime shows an international domain in its Unicode form.
bool has_ace_label(std::string_view domain) {
  for (std::size_t at = 0; at + 4 <= domain.size(); ++at) {
    if (g_ascii_strncasecmp(domain.data() + at, "xn--", 4) == 0) return true;
  }
  return false;
}

// Splitting at the first '@' is enough: a second one falls into the domain, where is_dot_atom
// refuses it.
bool is_addr_spec(std::string_view s) {
  const std::size_t at = s.find('@');
  if (at == std::string_view::npos) return false;
  const std::string_view domain = s.substr(at + 1);
  return is_dot_atom(s.substr(0, at), false) && is_dot_atom(domain, true) && !has_ace_label(domain);
}

// Words (atoms, dots allowed but not first; quoted strings of printable
// ASCII without escapes) separated by single spaces.
bool is_plain_phrase(std::string_view s) {
  bool quoted = false;
  // Starting as if after a space makes a leading space or dot fail. "J. Smith" passes, "J .Smith"
  // does not.
  char previous = ' ';
  for (const char c : s) {
    if (quoted) {
      if (c == '"') quoted = false;
      else if (c == '\\' || c < ' ' || c >= 127) return false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ' ' ? previous == ' ' : !(is_atext(c) || (c == '.' && previous != ' '))) {
      return false;
    }
    previous = c;
  }
  return !quoted;
}

// Words that need no decoding stand as they are; quoted strings and encoded
// words go through GMime's own phrase decoder.
std::optional<std::string> decoded_name(std::string_view phrase) {
  if (phrase.empty()) return std::nullopt;
  if (phrase.find('"') == std::string_view::npos && phrase.find("=?") == std::string_view::npos) {
    return std::string(phrase);
  }
  std::string text(phrase);
  init_gmime();
  // Unquoting shortens the C string in place without changing text.size(), so the result is read
  // through c_str().
  g_mime_utils_unquote_string(text.data());
  GText value(g_mime_utils_header_decode_phrase(nullptr, text.c_str()));
  return value ? std::string(value.get()) : std::string();
}

// Position of the first '<' outside quoted strings, or npos.
std::size_t open_angle(std::string_view element) {
  bool quoted = false;
  for (std::size_t i = 0; i < element.size(); ++i) {
    if (element[i] == '"') quoted = !quoted;
    else if (element[i] == '<' && !quoted) return i;
  }
  return std::string_view::npos;
}

std::optional<Mailbox> mailbox(std::string_view element) {
  element = trimmed(element);
  if (element.empty()) return std::nullopt;
  if (element.back() != '>') {
    if (!is_addr_spec(element)) return std::nullopt;
    return Mailbox{std::nullopt, element};
  }
  const std::size_t open = open_angle(element);
  if (open == std::string_view::npos) return std::nullopt;
  const std::string_view address = element.substr(open + 1, element.size() - open - 2);
  const std::string_view phrase = trimmed(element.substr(0, open));
  if (!is_addr_spec(address) || !is_plain_phrase(phrase)) return std::nullopt;
  return Mailbox{decoded_name(phrase), address};
}

}  // namespace

std::optional<std::vector<Mailbox>> mailboxes(std::string_view value) {
  std::vector<Mailbox> out;
  // A blank value is an empty list, not a refusal; a blank element before, between or after commas
  // is refused by mailbox.
  if (trimmed(value).empty()) return out;
  bool quoted = false;
  std::size_t start = 0;
  // i runs one past the end so that the last element is closed as well, even inside an open quote,
  // which mailbox then refuses.
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] == '"') quoted = !quoted;
    if (i < value.size() && (quoted || value[i] != ',')) continue;
    auto one = mailbox(value.substr(start, i - start));
    if (!one) return std::nullopt;
    out.push_back(std::move(*one));
    start = i + 1;
  }
  return out;
}

}  // namespace vandorelle::providers::parse::plain
