/*
 * Reads one IMAP response from left to right and turns it into atoms, numbers, strings and nested
 * lists. Each read starts at pos_ and on success leaves it just past what was taken, so callers
 * chain the calls in the order of the grammar. A failure returns a text and may leave pos_ partway
 * through. For lists, value_at and list call each other, one level deeper each time. Results that
 * are string views point into the frame and must not outlive it.
 */
#include "providers/imap/client/tokenizer.hpp"

#include <charconv>

namespace vandorelle::providers::imap::client {
namespace {

// An astring may hold ']' (a resp-special) where an atom may not.
bool ends_astring(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would pass as control characters.
  // The cast keeps them part of the string.
  return c == ' ' || c == '(' || c == ')' || c == '"' || c == '{' || static_cast<unsigned char>(c) < 0x20 ||
         c == 0x7f;
}

bool ends_atom(char c) { return c == ']' || ends_astring(c); }

bool is_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

Value make(Value::Kind kind, std::string text = {}) {
  Value v;
  v.kind = kind;
  v.text = std::move(text);
  return v;
}

bool equals_nil(std::string_view s) {
  // Setting bit 0x20 folds ASCII case, so "NIL", "nil" and "Nil" all match.
  return s.size() == 3 && (s[0] | 0x20) == 'n' && (s[1] | 0x20) == 'i' && (s[2] | 0x20) == 'l';
}

}  // namespace

bool Tokenizer::at_end() const { return pos_ >= frame_.size() || frame_[pos_] == '\r' || frame_[pos_] == '\n'; }

bool Tokenizer::skip(char c) {
  if (!peek(c)) return false;
  ++pos_;
  return true;
}

TokenResult<void> Tokenizer::space() {
  // At least one space is required, but a run of them is accepted as one separator.
  if (!skip(' ')) return std::unexpected(at_end() ? "unexpected end of line" : "expected a space");
  while (skip(' ')) {
  }
  return {};
}

TokenResult<std::string_view> Tokenizer::atom() {
  const std::size_t start = pos_;
  while (pos_ < frame_.size() && !ends_atom(frame_[pos_])) {
    // A bracketed section belongs to the atom, spaces and parentheses included, so
    // "BODY[HEADER.FIELDS (FROM)] x" gives "BODY[HEADER.FIELDS (FROM)]".
    if (frame_[pos_] == '[') {
      auto inside = bracketed();
      if (!inside) return std::unexpected(inside.error());
      continue;
    }
    ++pos_;
  }
  if (pos_ == start) return std::unexpected(at_end() ? "unexpected end of line" : "expected an atom");
  return frame_.substr(start, pos_ - start);
}

TokenResult<std::string_view> Tokenizer::bracketed() {
  if (!skip('[')) return std::unexpected("expected '['");
  const std::size_t start = pos_;
  int depth = 1;
  for (; pos_ < frame_.size(); ++pos_) {
    const char c = frame_[pos_];
    if (c == '\r' || c == '\n') break;
    if (c == '[') ++depth;
    // Inner pairs are kept and the outer ones dropped: "[a[b]]" gives "a[b]". The increment steps
    // past the closing bracket after its position was used for the length.
    if (c == ']' && --depth == 0) return frame_.substr(start, pos_++ - start);
  }
  return std::unexpected("unbalanced brackets");
}

TokenResult<std::uint32_t> Tokenizer::number32() {
  auto text = atom();
  if (!text) return std::unexpected(text.error());
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
  // The digit check comes first so the errors stay apart: "12a" is not a number, while 4294967296
  // is one but out of range.
  if (!is_digits(*text)) return std::unexpected("expected a number");
  if (ec != std::errc() || end != text->data() + text->size()) return std::unexpected("number out of range");
  return n;
}

TokenResult<Value> Tokenizer::value() { return value_at(0); }

TokenResult<Value> Tokenizer::value_at(int depth) {
  if (pos_ >= frame_.size()) return std::unexpected("unexpected end of line");
  switch (frame_[pos_]) {
    case '(': return list(depth);
    case ')': return std::unexpected("unbalanced parentheses");
    case '"': {
      auto s = quoted();
      if (!s) return std::unexpected(s.error());
      return make(Value::Kind::String, std::move(*s));
    }
    case '{': {
      auto s = literal();
      if (!s) return std::unexpected(s.error());
      return make(Value::Kind::String, std::move(*s));
    }
    default: break;
  }
  auto text = atom();
  if (!text) return std::unexpected(text.error());
  // Only a bare NIL gets here. A quoted "NIL" was returned above as a string.
  if (equals_nil(*text)) return Value{};
  Value v = make(Value::Kind::Atom, std::string(*text));
  if (is_digits(*text)) {
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v.number);
    // Digits too large for the number field stay an atom, so the value is still there as text.
    if (ec == std::errc()) v.kind = Value::Kind::Number;
  }
  return v;
}

TokenResult<Value> Tokenizer::list(int depth) {
  // Limits the recursion, so deeply nested input gives an error instead of using up the stack.
  if (depth >= kMaxDepth) return std::unexpected("lists nested too deeply");
  ++pos_;  // '('
  Value v = make(Value::Kind::List);
  while (true) {
    while (skip(' ')) {
    }
    if (skip(')')) return v;
    if (at_end()) return std::unexpected("unbalanced parentheses");
    auto item = value_at(depth + 1);
    if (!item) return std::unexpected(item.error());
    v.items.push_back(std::move(*item));
    // Items must be separated, so ("a""b") is refused, while a space before the closing
    // parenthesis is allowed.
    if (!peek(' ') && !peek(')')) {
      return std::unexpected(at_end() ? "unbalanced parentheses" : "expected a space or ')' in a list");
    }
  }
}

TokenResult<std::string> Tokenizer::quoted() {
  ++pos_;  // opening quote
  std::string out;
  while (pos_ < frame_.size()) {
    const char c = frame_[pos_++];
    if (c == '"') return out;
    if (c == '\r' || c == '\n') break;
    // A backslash escapes only a quote or another backslash. Before other characters it is kept as
    // it stands, so "a\b" keeps all three characters.
    if (c == '\\' && pos_ < frame_.size() && (frame_[pos_] == '"' || frame_[pos_] == '\\')) {
      out += frame_[pos_++];
      continue;
    }
    out += c;
  }
  return std::unexpected("unterminated quoted string");
}

TokenResult<std::string> Tokenizer::literal() {
  ++pos_;  // '{'
  const std::size_t close = frame_.find('}', pos_);
  if (close == std::string_view::npos) return std::unexpected("malformed literal");
  std::string_view digits = frame_.substr(pos_, close - pos_);
  // The plus marks a non-synchronising literal and isn't part of the size: {5+} and {5} both
  // announce five bytes.
  if (!digits.empty() && digits.back() == '+') digits.remove_suffix(1);
  std::uint64_t size = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
  if (!is_digits(digits) || ec != std::errc()) return std::unexpected("malformed literal");
  pos_ = close + 1;
  skip('\r');
  if (!skip('\n')) return std::unexpected("literal announcement not at the end of a line");
  // pos_ is at most the frame size here, so the subtraction can't wrap, whereas adding a huge size
  // to pos_ could.
  if (size > frame_.size() - pos_) return std::unexpected("literal longer than the response");
  std::string out(frame_.substr(pos_, size));
  // The content is skipped by length, so line breaks, quotes or parentheses in it are never read
  // as syntax.
  pos_ += size;
  return out;
}

TokenResult<std::string> Tokenizer::astring() {
  if (peek('"')) return quoted();
  if (peek('{')) return literal();
  // Unlike atom, this gives '[' no special meaning, so a name with an unmatched bracket is read
  // whole.
  const std::size_t start = pos_;
  while (pos_ < frame_.size() && !ends_astring(frame_[pos_])) ++pos_;
  if (pos_ == start) return std::unexpected(at_end() ? "unexpected end of line" : "expected a string");
  return std::string(frame_.substr(start, pos_ - start));
}

std::size_t Tokenizer::line_end() const {
  std::size_t end = pos_;
  while (end < frame_.size() && frame_[end] != '\r' && frame_[end] != '\n') ++end;
  return end;
}

std::string_view Tokenizer::rest_of_line() {
  const std::size_t end = line_end();
  const std::string_view text = frame_.substr(pos_, end - pos_);
  // Stops at the line break without taking it, so a following end() succeeds.
  pos_ = end;
  return text;
}

TokenResult<void> Tokenizer::end() {
  // Trailing spaces are tolerated. The line break itself isn't consumed.
  while (skip(' ')) {
  }
  if (at_end()) return {};
  if (peek(')')) return std::unexpected("unbalanced parentheses");
  return std::unexpected("unexpected data after the response");
}

}  // namespace vandorelle::providers::imap::client
