/*
 * Splits markup into tags, text and skipped stretches in one forward pass, close to how an HTML
 * tokenizer reads it, without decoding anything. run reports the text before each '<', then markup
 * picks a reader by the characters after it, and the reader moves pos_ over what it consumed, to
 * the end of the input if a terminator is missing. The visitor gets views into the input, and
 * steers the scan in turn through in_foreign_content.
 */
#include "app-logic/body/html_scanner.hpp"

#include <algorithm>
#include <array>

namespace vandorelle::app_logic::body {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Elements whose content the tokenizer reads as text up to their end tag.
constexpr std::array<std::string_view, 9> kRawText{"script", "style",    "xmp",   "iframe", "noembed",
                                                    "noframes", "noscript", "title", "textarea"};

class Scanner {
 public:
  Scanner(std::string_view html, TagVisitor& visitor) : s_(html), v_(visitor) {}

  void run() {
    while (pos_ < s_.size()) {
      const std::size_t lt = s_.find('<', pos_);
      // The piece is empty where two tags touch, so a visitor must accept empty text.
      v_.on_text(s_.substr(pos_, (lt == npos ? s_.size() : lt) - pos_));
      if (lt == npos) return;
      pos_ = lt + 1;
      markup(lt);
    }
  }

 private:
  void markup(std::size_t lt) {
    const char c = at(pos_);
    if (is_alpha(c)) {
      start_tag();
    } else if (c == '/' && is_alpha(at(pos_ + 1))) {
      end_tag();
    } else if (s_.substr(pos_, 3) == "!--") {
      comment();
    } else if (c == '!' || c == '?' || c == '/') {
      // A doctype, "<?" or a "</" without a letter after it runs to the first '>'.
      skip_past(">", 1);
    } else {
      // Any other '<' is plain text: in "a < b" it is reported alone and the scan goes on at the
      // space.
      v_.on_text(s_.substr(lt, 1));
    }
  }

  // Past the end this gives '\0', which equals none of the characters tested for, so callers can
  // look ahead without checking bounds.
  char at(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }

  // Skips to just past `end`, reporting what was skipped (the rest when absent).
  void skip_past(std::string_view end, std::size_t from_offset) {
    const std::size_t from = pos_ + from_offset;
    const std::size_t found = from > s_.size() ? npos : s_.find(end, from);
    const std::size_t stop = found == npos ? s_.size() : found;
    v_.on_skipped(s_.substr(pos_, stop - pos_));
    pos_ = found == npos ? s_.size() : found + end.size();
  }

  void skip_rest() {
    v_.on_skipped(s_.substr(pos_));
    pos_ = s_.size();
  }

  void comment() {
    pos_ += 3;
    // "<!-->" and "<!--->" end at once; otherwise "-->" or "--!>" ends it.
    if (at(pos_) == '>') return void(++pos_);
    if (s_.substr(pos_, 2) == "->") return void(pos_ += 2);
    std::size_t dashes = pos_;
    std::size_t close = 0;
    // Moves on by one dash, not two, so that "a--->" ends properly: the first pair is followed by
    // '-', the overlapping second one by '>'. The skipped text is then "a-".
    for (; (dashes = s_.find("--", dashes)) != npos; ++dashes) {
      if (at(dashes + 2) == '>') close = 3;
      if (at(dashes + 2) == '!' && at(dashes + 3) == '>') close = 4;
      if (close != 0) break;
    }
    const std::size_t stop = dashes == npos ? s_.size() : dashes;
    v_.on_skipped(s_.substr(pos_, stop - pos_));
    // close is the length of the terminator, 3 for "-->" and 4 for "--!>".
    pos_ = dashes == npos ? s_.size() : dashes + close;
  }

  std::string_view name() {
    // Only white space, '/' and '>' end a name, so "<b<i>" is a single tag named "b<i".
    const std::size_t begin = pos_;
    while (pos_ < s_.size() && !is_space(s_[pos_]) && s_[pos_] != '/' && s_[pos_] != '>') ++pos_;
    return s_.substr(begin, pos_ - begin);
  }

  void end_tag() {
    ++pos_;
    const std::string_view tag = name();
    skip_past(">", 0);
    // Reported even when the input ends before the '>'.
    v_.on_end_tag(tag);
  }

  void start_tag() {
    const std::string_view tag = name();
    bool self_closing = false;
    const std::size_t attributes = attribute_list(self_closing);
    v_.on_start_tag(tag, attributes, self_closing);
    // Asked after on_start_tag, so that a visitor tracking svg and math has already counted this
    // tag. In foreign content a style or script element holds ordinary markup, and skipping it
    // would hide its tags.
    if (v_.in_foreign_content() || self_closing) return;
    // plaintext has no end tag: all that follows is text, and the scan ends here.
    if (ascii_iequals(tag, "plaintext")) return skip_rest();
    for (const auto raw : kRawText) {
      if (ascii_iequals(tag, raw)) return skip_raw_text(raw);
    }
  }

  void skip_raw_text(std::string_view tag) {
    std::size_t at_end = pos_;
    for (;;) {
      at_end = s_.find("</", at_end);
      if (at_end == npos || ascii_iequals(s_.substr(at_end + 2, tag.size()), tag)) break;
      at_end += 2;
    }
    const std::size_t stop = at_end == npos ? s_.size() : at_end;
    v_.on_skipped(s_.substr(pos_, stop - pos_));
    // Stops in front of the "</", so the main loop reads the end tag next and the visitor sees the
    // element close.
    pos_ = stop;
  }

  // The attributes of a start tag, up to and past its '>'; counts them.
  std::size_t attribute_list(bool& self_closing) {
    std::size_t count = 0;
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (is_space(c)) {
        ++pos_;
      } else if (c == '>') {
        ++pos_;
        return count;
      } else if (c == '/') {
        ++pos_;
        // Only a slash directly before the '>' counts: "<br/>" is self-closing, "<br / >" is not.
        self_closing = at(pos_) == '>';
      } else {
        self_closing = false;
        ++count;
        // An unquoted value takes in a slash, so "<a href=x/>" has the value "x/" and is not
        // self-closing.
        attribute();
      }
    }
    // The input ended inside the tag; what was counted so far is still reported.
    return count;
  }

  void attribute() {
    // The name may begin with '='; it ends at white space, '/', '>' or '='.
    ++pos_;
    while (pos_ < s_.size() && !is_space(s_[pos_]) && s_[pos_] != '/' && s_[pos_] != '>' && s_[pos_] != '=') ++pos_;
    std::size_t look = pos_;
    while (look < s_.size() && is_space(s_[look])) ++look;
    // White space may stand before the '='. Without one, pos_ stays at the end of the name and the
    // next word counts as a separate attribute: "a b=1" makes two.
    if (at(look) != '=') return;
    pos_ = look + 1;
    while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
    const char quote = at(pos_);
    if (quote == '"' || quote == '\'') {
      ++pos_;
      // Uses the opening quote as the terminator to look for. A '>' inside the value therefore
      // does not end the tag, and the visitor gets the value as skipped text.
      skip_past(std::string_view(&s_[pos_ - 1], 1), 0);
      return;
    }
    while (pos_ < s_.size() && !is_space(s_[pos_]) && s_[pos_] != '>') ++pos_;
  }

  std::string_view s_;
  TagVisitor& v_;
  std::size_t pos_ = 0;
};

}  // namespace

bool ascii_iequals(std::string_view a, std::string_view b) {
  // Only A to Z are folded, so other bytes must match exactly. The size test comes first because
  // std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::size_t count_tag_openings(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = text.find('<'); i != npos; i = text.find('<', i + 1)) {
    // A '<' counts before a letter or a slash: "a<b></b><3" gives 2, and a '<' at the very end
    // counts for nothing.
    if (i + 1 < text.size() && (is_alpha(text[i + 1]) || text[i + 1] == '/')) ++n;
  }
  return n;
}

void scan_tags(std::string_view html, TagVisitor& visitor) { Scanner(html, visitor).run(); }

}  // namespace vandorelle::app_logic::body
