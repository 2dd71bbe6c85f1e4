/*
 * Splits CSS text into tokens in one forward pass, giving each its byte range and decoded value.
 * next() drops comments, then consume_token looks at the first few bytes and hands over to the
 * reader for that kind of token. The readers share pos_ and build the value in the caller's
 * string, so each must leave pos_ on the first byte after its token. at() gives -1 past the end,
 * which lets look-ahead tests run off the input. Input that ends early closes an open string, url
 * or comment instead of failing.
 */
#include "app-logic/sanitizer/css_tokens.hpp"

#include "app-logic/body/utf8.hpp"
#include "core/text.hpp"

namespace vandorelle::app_logic::sanitizer {
namespace {

using core::text::hex_digit;
using core::text::hex_value;

constexpr char32_t kReplacement = 0xFFFD;

// These tests take what at() returns, so c may be -1; none of them accepts it, which ends the
// reading loops at the end of the input.
bool newline(int c) { return c == '\n' || c == '\r' || c == '\f'; }
bool whitespace(int c) { return newline(c) || c == ' ' || c == '\t'; }
bool digit(int c) { return c >= '0' && c <= '9'; }
bool quote(int c) { return c == '"' || c == '\''; }
// Letters, "_", NUL (read as U+FFFD) and every byte of a non-ASCII character.
bool name_start(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == 0 || c >= 0x80; }
bool name_char(int c) { return name_start(c) || digit(c) || c == '-'; }
bool non_printable(int c) { return (c >= 0 && c <= 8) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F; }

// A character of the input into a token's value: NUL reads as U+FFFD.
void append_char(std::string& out, char c) {
  if (c == '\0') body::utf8::append(out, kReplacement);
  else out.push_back(c);
}

}  // namespace

// A backslash as the last byte counts as an escape, since -1 is no line break; consume_escape then
// yields U+FFFD.
bool CssTokenizer::valid_escape(std::size_t i) const { return at(i) == '\\' && !newline(at(i + 1)); }

// A hyphen needs more behind it to start a name: -moz, --x and -\6d pass, -5 and a lone hyphen do
// not.
bool CssTokenizer::starts_ident(std::size_t i) const {
  if (at(i) == '-') return name_start(at(i + 1)) || at(i + 1) == '-' || valid_escape(i + 1);
  return name_start(at(i)) || valid_escape(i);
}

// Looks past one sign and one point for a digit: -3 and +.5 pass, "+." does not.
bool CssTokenizer::starts_number(std::size_t i) const {
  if (at(i) == '+' || at(i) == '-') ++i;
  return digit(at(i)) || (at(i) == '.' && digit(at(i + 1)));
}

void CssTokenizer::skip_comments() {
  while (at(pos_) == '/' && at(pos_ + 1) == '*') {
    const std::size_t end = css_.find("*/", pos_ + 2);
    pos_ = end == std::string_view::npos ? css_.size() : end + 2;
  }
}

void CssTokenizer::skip_whitespace() {
  while (whitespace(at(pos_))) ++pos_;
}

// After the backslash: up to six hexadecimal digits and one white space
// after them (CR LF counting as one), or the one character escaped.
void CssTokenizer::consume_escape(std::string& out) {
  if (at(pos_) < 0) return body::utf8::append(out, kReplacement);
  // Of a multi-byte character this takes only the first byte; the rest are 0x80 or above, and the
  // calling loop reads them as ordinary bytes.
  if (!hex_digit(css_[pos_])) return append_char(out, css_[pos_++]);
  char32_t cp = 0;
  // Six digits give at most 0xFFFFFF, so cp cannot overflow. In \72l the l ends the number at
  // 0x72, an r; in \000072c the limit ends it and the c stays a letter of its own.
  for (int n = 0; n < 6 && hex_digit(static_cast<char>(at(pos_))); ++n)
    cp = cp * 16 + static_cast<char32_t>(hex_value(css_[pos_++]));
  if (at(pos_) == '\r' && at(pos_ + 1) == '\n') pos_ += 2;
  else if (whitespace(at(pos_))) ++pos_;
  if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  body::utf8::append(out, cp);
}

void CssTokenizer::consume_name(std::string& out) {
  for (;;) {
    if (name_char(at(pos_))) {
      append_char(out, css_[pos_++]);
    } else if (valid_escape(pos_)) {
      ++pos_;
      consume_escape(out);
    } else {
      return;
    }
  }
}

// After the opening quote. A line break ends the string unconsumed; an
// escaped one is dropped.
CssTokenKind CssTokenizer::consume_string(std::string& out) {
  // pos_ is just past the opening quote, so the byte before it tells which quote closes the
  // string; the other kind is plain content.
  const char end = css_[pos_ - 1];
  for (;;) {
    const int c = at(pos_);
    if (c < 0) return CssTokenKind::String;
    if (c == end) {
      ++pos_;
      return CssTokenKind::String;
    }
    // The line break stays for the next token, so the text after it is read as CSS again and not
    // as part of the string.
    if (newline(c)) return CssTokenKind::BadString;
    if (c != '\\') {
      append_char(out, css_[pos_++]);
    } else if (newline(at(++pos_))) {
      pos_ += at(pos_) == '\r' && at(pos_ + 1) == '\n' ? 2 : 1;
    } else if (at(pos_) >= 0) {
      // Not reached when the backslash ends the input: it then adds nothing, and the next round
      // returns the string.
      consume_escape(out);
    }
  }
}

CssTokenKind CssTokenizer::consume_numeric(std::string& out) {
  const std::size_t start = pos_;
  if (at(pos_) == '+' || at(pos_) == '-') ++pos_;
  while (digit(at(pos_))) ++pos_;
  // The point belongs to the number only with a digit behind it: 1.5 is one token, while "1."
  // leaves the point for the next one.
  if (at(pos_) == '.' && digit(at(pos_ + 1))) {
    for (++pos_; digit(at(pos_));) ++pos_;
  }
  // An e is an exponent only if a digit follows, after a sign or not: 1e3 and 1e-3 are read whole
  // as numbers, while in 1em the e starts the unit.
  const int sign = at(pos_ + 1) == '+' || at(pos_ + 1) == '-' ? 1 : 0;
  if ((at(pos_) == 'e' || at(pos_) == 'E') && digit(at(pos_ + 1 + sign))) {
    for (pos_ += 1 + sign; digit(at(pos_));) ++pos_;
  }
  out.append(css_.substr(start, pos_ - start));
  if (starts_ident(pos_)) {
    consume_name(out);
    return CssTokenKind::Dimension;
  }
  if (at(pos_) != '%') return CssTokenKind::Number;
  out.push_back(css_[pos_++]);
  return CssTokenKind::Percentage;
}

// A name, a function, or url( with an unquoted argument read as one token.
CssTokenKind CssTokenizer::consume_ident_like(std::string& out) {
  consume_name(out);
  if (at(pos_) != '(') return CssTokenKind::Ident;
  ++pos_;
  if (!core::text::ascii_iequals(out, "url")) return CssTokenKind::Function;
  while (whitespace(at(pos_)) && whitespace(at(pos_ + 1))) ++pos_;
  // The loop above leaves at most one white space, so a quoted argument gives Function, perhaps
  // Whitespace, then String. The address is then in the String token, not in a Url.
  if (quote(at(pos_)) || (whitespace(at(pos_)) && quote(at(pos_ + 1)))) return CssTokenKind::Function;
  out.clear();
  return consume_url(out);
}

// After "url(": the URL up to ")"; white space inside it, a quote, "(" or a
// control character make it a bad URL, read on to its ")".
CssTokenKind CssTokenizer::consume_url(std::string& out) {
  skip_whitespace();
  for (;;) {
    const int c = at(pos_);
    if (c < 0) return CssTokenKind::Url;
    if (c == ')') {
      ++pos_;
      return CssTokenKind::Url;
    }
    // White space may only stand before the ")" or the end of the input: "url(a )" has the value
    // a, while "url(a b)" is a BadUrl.
    if (whitespace(c)) {
      skip_whitespace();
      if (at(pos_) < 0 || at(pos_) == ')') continue;
    } else if (c == '\\' && valid_escape(pos_)) {
      ++pos_;
      consume_escape(out);
      continue;
    } else if (!quote(c) && c != '(' && c != '\\' && !non_printable(c)) {
      append_char(out, css_[pos_++]);
      continue;
    }
    consume_bad_url_rest();
    out.clear();
    return CssTokenKind::BadUrl;
  }
}

void CssTokenizer::consume_bad_url_rest() {
  std::string dropped;
  while (at(pos_) >= 0 && at(pos_) != ')') {
    // Escapes are read as a unit so that "\)" does not end the bad URL early; what they decode to
    // is not needed.
    if (valid_escape(pos_)) {
      ++pos_;
      consume_escape(dropped);
    } else {
      ++pos_;
    }
  }
  if (at(pos_) == ')') ++pos_;
}

CssTokenKind CssTokenizer::consume_token(std::string& out) {
  const int c = at(pos_);
  if (whitespace(c)) {
    skip_whitespace();
    return CssTokenKind::Whitespace;
  }
  if (quote(c)) {
    ++pos_;
    return consume_string(out);
  }
  if (digit(c) || ((c == '+' || c == '-' || c == '.') && starts_number(pos_))) return consume_numeric(out);
  // Has to come before the name test: "--" starts a name, so "-->" would otherwise be read as the
  // name "--" and a lone ">".
  if (c == '-' && at(pos_ + 1) == '-' && at(pos_ + 2) == '>') {
    out = "-->";
    pos_ += 3;
    return CssTokenKind::Cdc;
  }
  if (starts_ident(pos_)) return consume_ident_like(out);
  if (c == '<' && css_.substr(pos_).starts_with("<!--")) {
    out = "<!--";
    pos_ += 4;
    return CssTokenKind::Cdo;
  }
  if ((c == '@' && starts_ident(pos_ + 1)) || (c == '#' && (name_char(at(pos_ + 1)) || valid_escape(pos_ + 1)))) {
    ++pos_;
    consume_name(out);
    return c == '@' ? CssTokenKind::AtKeyword : CssTokenKind::Hash;
  }
  // One byte is taken whatever it is, so next() makes progress on every input. Bytes of non-ASCII
  // characters start names and were handled above, so none is split here.
  out.push_back(css_[pos_++]);
  return CssTokenKind::Delim;
}

bool CssTokenizer::next(CssToken& token) {
  skip_comments();
  // Tested after the comments, since a comment may be the last thing in the input.
  if (pos_ >= css_.size()) return false;
  token.begin = pos_;
  token.value.clear();
  token.kind = consume_token(token.value);
  token.end = pos_;
  return true;
}

}  // namespace vandorelle::app_logic::sanitizer
