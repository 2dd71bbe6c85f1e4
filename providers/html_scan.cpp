/*
 * Walks HTML once from front to back and hands text runs and tags to a callback. Scanner::run
 * jumps from one "<" to the next; markup decides whether it begins markup and, if so, moves pos_
 * past it, after which the text gathered before it is emitted, then the tag. pos_ is the state the
 * helpers share, and they report their progress by moving it. Token text and names are views into
 * the input, so they are valid only while it is. Malformed input raises no error: it is passed on
 * as text or skipped.
 */
#include "providers/html_scan.hpp"

#include <array>

namespace vandorelle::providers::html_scan {
namespace {

constexpr auto npos = std::string_view::npos;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
// Setting bit 0x20 maps upper case onto lower: "A" (0x41) becomes 0x61. The neighbours "@" and "["
// become 0x60 and 0x7B, just outside the range.
bool is_alpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

constexpr std::array<std::string_view, 8> kRawText = {"script", "style",  "textarea", "title",
                                                      "xmp",    "iframe", "noembed",  "noframes"};

bool is_raw_text(std::string_view name) {
  for (auto raw : kRawText) {
    if (same_name(raw, name)) return true;
  }
  return false;
}

class Scanner {
 public:
  Scanner(std::string_view html, const std::function<bool(const Token&)>& on_token) : s_(html), emit_(on_token) {}

  void run() {
    std::size_t text_start = 0;
    while (pos_ < s_.size()) {
      std::size_t lt = s_.find('<', pos_);
      if (lt == npos) break;
      pos_ = lt;
      Token tag{};
      if (!markup(tag)) {
        // text_start stays where it was, so "a < b" comes out as one Text token rather than being
        // split at the "<".
        pos_ = lt + 1;
        continue;
      }
      if (!text(text_start, lt)) return;
      if (tag.kind != TokenKind::Text && !emit_(tag)) return;
      text_start = pos_;
      if (tag.kind == TokenKind::StartTag && !raw_contents(tag.name, text_start)) return;
    }
    text(text_start, s_.size());
  }

 private:
  bool text(std::size_t from, std::size_t to) {
    // An empty run makes no callback and reports true, which means carry on.
    if (to <= from) return true;
    Token t{TokenKind::Text, s_.substr(from, to - from), {}, 0, false};
    return emit_(t);
  }

  // After a raw-text start tag everything up to its end tag is text.
  bool raw_contents(std::string_view name, std::size_t& text_start) {
    if (same_name(name, "plaintext")) {
      // text_start is left alone here, so the final text call in run emits the whole rest as one
      // token.
      pos_ = s_.size();
      return true;
    }
    if (!is_raw_text(name)) return true;
    std::size_t end = pos_;
    while ((end = s_.find("</", end)) != npos) {
      std::size_t after = end + 2 + name.size();
      // The length test must come first, as it keeps substr and s_[after] within the input. The
      // character after the name matters as well: "</scripts>" does not close a script.
      if (after <= s_.size() && same_name(s_.substr(end + 2, name.size()), name) &&
          (after == s_.size() || is_space(s_[after]) || s_[after] == '/' || s_[after] == '>')) {
        break;
      }
      end += 2;
    }
    if (end == npos) end = s_.size();
    if (!text(pos_, end)) return false;
    // pos_ stops at the end tag itself, which run then reads as an ordinary EndTag.
    pos_ = end;
    text_start = end;
    return true;
  }

  // Reads the markup at pos_ ("<" there) and moves past it; false when the
  // "<" starts no markup and is plain text. A comment leaves tag.kind Text.
  bool markup(Token& tag) {
    std::string_view rest = s_.substr(pos_);
    if (rest.starts_with("<!--")) return skip_past("-->", pos_ + 4);
    if (rest.starts_with("<!") || rest.starts_with("<?")) return skip_past(">", pos_ + 2);
    if (rest.starts_with("</")) {
      if (rest.size() > 2 && is_alpha(rest[2])) return read_tag(tag, TokenKind::EndTag, pos_ + 2);
      // A bare "</" at the end of the input is text, whereas "</3>" is skipped up to its ">".
      if (rest.size() == 2) return false;
      return skip_past(">", pos_ + 2);
    }
    if (rest.size() > 1 && is_alpha(rest[1])) return read_tag(tag, TokenKind::StartTag, pos_ + 1);
    return false;
  }

  // Unterminated markup swallows the rest of the input. The result is always true so that markup
  // can return it directly.
  bool skip_past(std::string_view end, std::size_t from) {
    std::size_t at = s_.find(end, from);
    pos_ = at == npos ? s_.size() : at + end.size();
    return true;
  }

  // A tag cut off by the end of the input is dropped, as HTML does.
  bool read_tag(Token& tag, TokenKind kind, std::size_t name_start) {
    std::size_t p = name_start;
    while (p < s_.size() && !is_space(s_[p]) && s_[p] != '/' && s_[p] != '>') ++p;
    tag.kind = kind;
    tag.name = s_.substr(name_start, p - name_start);
    while (p < s_.size()) {
      char c = s_[p];
      if (c == '>') {
        pos_ = p + 1;
        return true;
      }
      if (is_space(c) || c == '/') {
        // Set anew at each space or slash, so only a slash directly before the ">" leaves it true.
        tag.self_closing = c == '/' && p + 1 < s_.size() && s_[p + 1] == '>';
        ++p;
        continue;
      }
      ++tag.attributes;
      p = attribute(p);
    }
    // Kind Text tells run to emit no tag, and with pos_ at the end no text follows either.
    tag.kind = TokenKind::Text;
    pos_ = s_.size();
    return true;
  }

  // Skips one attribute (name, optional value) starting at p.
  std::size_t attribute(std::size_t p) {
    ++p;  // the first character may be "=", as in HTML
    while (p < s_.size() && !is_space(s_[p]) && s_[p] != '/' && s_[p] != '>' && s_[p] != '=') ++p;
    // q looks ahead for a "=" after white space. Without one p is returned, so in "<input disabled
    // checked>" the second word is counted as its own attribute.
    std::size_t q = p;
    while (q < s_.size() && is_space(s_[q])) ++q;
    if (q >= s_.size() || s_[q] != '=') return p;
    ++q;
    while (q < s_.size() && is_space(s_[q])) ++q;
    if (q < s_.size() && (s_[q] == '"' || s_[q] == '\'')) {
      // A quoted value may contain ">", so only the matching quote ends it.
      std::size_t close = s_.find(s_[q], q + 1);
      return close == npos ? s_.size() : close + 1;
    }
    while (q < s_.size() && !is_space(s_[q]) && s_[q] != '>') ++q;
    // A slash belongs to an unquoted value, so "<a href=x/>" is not self-closing.
    return q;
  }

  std::string_view s_;
  const std::function<bool(const Token&)>& emit_;
  std::size_t pos_ = 0;
};

}  // namespace

// Only A to Z are lowered; other bytes must match exactly.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

void scan(std::string_view html, const std::function<bool(const Token&)>& on_token) {
  // The scanner keeps a reference to the callback, which is fine because it lives only for this
  // statement.
  Scanner(html, on_token).run();
}

}  // namespace vandorelle::providers::html_scan
