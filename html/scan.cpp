/*
 * Splits HTML into text and tag tokens with one cursor that only moves forward. The main loop
 * emits the text before each "<", then picks a reader by the characters that follow it: tag,
 * comment, CDATA section or bogus comment. A start tag may also change the SVG/MathML depth or
 * swallow raw text up to its end tag, so later input is read according to the tags before it. A
 * callback that returns false ends the pass. Attribute values are not kept in tokens: a second
 * reader walks the tag's source text again, and its syntax rules must stay in step with the
 * scanner's.
 */
#include "html/scan.hpp"

#include <algorithm>
#include <array>

namespace vandorelle::html {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

GumboTag tag_of(std::string_view name) { return gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size())); }

// Elements whose content the tokenizer reads as text up to their end tag,
// in HTML content only.
bool is_raw_text(GumboTag tag) {
  // plaintext is not listed because no end tag closes it; start_tag handles it.
  switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_TEXTAREA:
      return true;
    default:
      return false;
  }
}

// Start tags that end SVG or MathML content: the tree builder pops the
// foreign elements and reads them as HTML.
bool breaks_out_of_foreign(GumboTag tag) {
  // font is missing because it breaks out only when it has attributes, which start_tag checks.
  static constexpr std::array kTags = {
      GUMBO_TAG_B,      GUMBO_TAG_BIG,    GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,   GUMBO_TAG_BR,   GUMBO_TAG_CENTER,
      GUMBO_TAG_CODE,   GUMBO_TAG_DD,     GUMBO_TAG_DIV,        GUMBO_TAG_DL,     GUMBO_TAG_DT,   GUMBO_TAG_EM,
      GUMBO_TAG_EMBED,  GUMBO_TAG_H1,     GUMBO_TAG_H2,         GUMBO_TAG_H3,     GUMBO_TAG_H4,   GUMBO_TAG_H5,
      GUMBO_TAG_H6,     GUMBO_TAG_HEAD,   GUMBO_TAG_HR,         GUMBO_TAG_I,      GUMBO_TAG_IMG,  GUMBO_TAG_LI,
      GUMBO_TAG_LISTING, GUMBO_TAG_MENU,  GUMBO_TAG_META,       GUMBO_TAG_NOBR,   GUMBO_TAG_OL,   GUMBO_TAG_P,
      GUMBO_TAG_PRE,    GUMBO_TAG_RUBY,   GUMBO_TAG_S,          GUMBO_TAG_SMALL,  GUMBO_TAG_SPAN, GUMBO_TAG_STRONG,
      GUMBO_TAG_STRIKE, GUMBO_TAG_SUB,    GUMBO_TAG_SUP,        GUMBO_TAG_TABLE,  GUMBO_TAG_TT,   GUMBO_TAG_U,
      GUMBO_TAG_UL,     GUMBO_TAG_VAR};
  return std::find(kTags.begin(), kTags.end(), tag) != kTags.end();
}

// Keeps references to the caller's input and callback, so both must outlive it.
class Scanner {
 public:
  Scanner(std::string_view html, const std::function<bool(const Token&)>& emit) : s_(html), emit_(emit) {}

  void run() {
    while (pos_ < s_.size() && go_on_) {
      const std::size_t lt = s_.find('<', pos_);
      // For "a<b>c" this emits "a" at offset 0 and, after the tag, "c" at offset 4. Empty
      // stretches give no token.
      text(TokenKind::Text, pos_, lt == npos ? s_.size() : lt);
      if (lt == npos || !go_on_) return;
      pos_ = lt + 1;
      markup(lt);
    }
  }

 private:
  // The '\0' past the end matches none of the characters tested for, so look-ahead needs no bounds
  // checks.
  char at(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }

  void text(TokenKind kind, std::size_t from, std::size_t to) {
    if (to > from && go_on_) go_on_ = emit_(Token{kind, from, s_.substr(from, to - from), {}});
  }

  // pos_ is just past the "<" at `lt`.
  void markup(std::size_t lt) {
    const char c = at(pos_);
    if (is_alpha(c)) return tag(lt, TokenKind::StartTag);
    if (c == '/' && is_alpha(at(pos_ + 1))) return tag(lt, TokenKind::EndTag);
    if (s_.substr(pos_, 3) == "!--") return comment();
    // Outside foreign content "<![CDATA[" falls through to the next test and ends at the first
    // ">".
    if (foreign_ > 0 && s_.substr(pos_, 8) == "![CDATA[") return skip_past("]]>", 8);
    if (c == '!' || c == '?') return skip_past(">", 1);
    if (c == '/' && at(pos_ + 1) == '>') return void(pos_ += 2);  // "</>" is dropped
    if (c == '/') return skip_past(">", 1);                          // "</3" starts a bogus comment
    // A "<" that opens nothing is text by itself, so one run of text can arrive in pieces: "1 < 2"
    // gives "1 ", "<" and " 2".
    text(TokenKind::Text, lt, lt + 1);
  }

  void skip_past(std::string_view end, std::size_t from_offset) {
    const std::size_t found = s_.find(end, pos_ + from_offset);
    // Without its end marker the construct takes the rest of the input.
    pos_ = found == npos ? s_.size() : found + end.size();
  }

  // "<!-->" and "<!--->" end at once; otherwise "-->" or "--!>" ends it.
  void comment() {
    pos_ += 3;
    if (at(pos_) == '>') return void(++pos_);
    if (s_.substr(pos_, 2) == "->") return void(pos_ += 2);
    // Advancing by one dash catches overlapping pairs: in "a--->" the pair at 1 is followed by
    // "-", but the pair at 2 is followed by ">" and ends the comment.
    for (std::size_t dashes = pos_; (dashes = s_.find("--", dashes)) != npos; ++dashes) {
      if (at(dashes + 2) == '>') return void(pos_ = dashes + 3);
      if (at(dashes + 2) == '!' && at(dashes + 3) == '>') return void(pos_ = dashes + 4);
    }
    pos_ = s_.size();
  }

  void tag(std::size_t lt, TokenKind kind) {
    if (kind == TokenKind::EndTag) ++pos_;
    const std::size_t name_start = pos_;
    while (pos_ < s_.size() && !is_space(s_[pos_]) && s_[pos_] != '/' && s_[pos_] != '>') ++pos_;
    Token t{kind, lt, {}, s_.substr(name_start, pos_ - name_start)};
    t.tag = tag_of(t.name);
    // attribute_list fails only with pos_ at the end, so the main loop stops as well: "a<b
    // title='x" gives just the text "a".
    if (!attribute_list(t)) return;  // cut off by the end of the input
    t.text = s_.substr(lt, pos_ - lt);
    if (kind == TokenKind::EndTag) return end_tag(t);
    start_tag(t);
  }

  void end_tag(Token& t) {
    // HTML ignores attributes and "/>" on end tags, so whatever attribute_list counted is cleared.
    t.attributes = 0;
    t.self_closing = false;
    t.foreign = foreign_ > 0;
    // Lowered after t.foreign is set, so "</svg>" itself counts as foreign. The test for zero
    // keeps a stray "</svg>" from wrapping the counter.
    if ((t.tag == GUMBO_TAG_SVG || t.tag == GUMBO_TAG_MATH) && foreign_ > 0) --foreign_;
    go_on_ = emit_(t);
  }

  void start_tag(Token& t) {
    // Must come before t.foreign is set, since the breaking tag is itself HTML. It leaves all
    // levels at once: after "<svg><svg><p>" the depth is 0.
    if (foreign_ > 0 && (breaks_out_of_foreign(t.tag) || (t.tag == GUMBO_TAG_FONT && t.attributes > 0))) {
      foreign_ = 0;
    }
    t.foreign = foreign_ > 0;
    // Raised after t.foreign is set, so an outermost "<svg>" is not foreign but its content is.
    // "<svg/>" opens nothing.
    if ((t.tag == GUMBO_TAG_SVG || t.tag == GUMBO_TAG_MATH) && !t.self_closing) ++foreign_;
    go_on_ = emit_(t);
    // Foreign title or style returns here, so its content is scanned as markup.
    if (t.foreign || !go_on_) return;
    if (t.tag == GUMBO_TAG_PLAINTEXT) {
      text(TokenKind::RawText, pos_, s_.size());
      pos_ = s_.size();
    } else if (is_raw_text(t.tag)) {
      raw_text(t.name);
    }
  }

  // Up to the element's own end tag: "</name" followed by a space, "/" or ">".
  void raw_text(std::string_view name) {
    std::size_t end = pos_;
    // Other end tags are part of the text: "<title>a</b></title>" gives the raw text "a</b>".
    for (; (end = s_.find("</", end)) != npos; end += 2) {
      const char after = at(end + 2 + name.size());
      // The name must be followed by a delimiter, so "</titles>" does not close title. A name that
      // runs to the end of the input does stop the text, though tag() then emits nothing for it.
      if (ascii_iequals(s_.substr(end + 2, name.size()), name) &&
          (is_space(after) || after == '/' || after == '>' || end + 2 + name.size() >= s_.size())) {
        break;
      }
    }
    const std::size_t stop = end == npos ? s_.size() : end;
    text(TokenKind::RawText, pos_, stop);
    // Stops before the "</", so the main loop reads the end tag as an ordinary token.
    pos_ = stop;
  }

  // The attributes of a tag, up to and past its ">"; false at the end of the
  // input before the ">".
  bool attribute_list(Token& t) {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (is_space(c)) {
        ++pos_;
      } else if (c == '>') {
        ++pos_;
        return true;
      } else if (c == '/') {
        ++pos_;
        // Only a "/" directly before ">" counts: "<br/>" is self-closing, "<br / >" is not.
        t.self_closing = at(pos_) == '>';
      } else {
        t.self_closing = false;
        // Repeated names count each time.
        ++t.attributes;
        attribute_at();
      }
    }
    return false;
  }

  void attribute_at() {
    // The name may begin with "="; it ends at white space, "/", ">" or "=".
    ++pos_;
    while (pos_ < s_.size() && !is_space(s_[pos_]) && s_[pos_] != '/' && s_[pos_] != '>' && s_[pos_] != '=') ++pos_;
    std::size_t look = pos_;
    while (look < s_.size() && is_space(s_[look])) ++look;
    // pos_ moves past the white space only if "=" follows, so "a = 1" is one attribute and "a b"
    // is two.
    if (at(look) != '=') return;
    pos_ = look + 1;
    while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
    // An unquoted value ends at white space or ">", not at "/", so "<a href=x/>" has the value
    // "x/" and is not self-closing.
    const char quote = at(pos_);
    if (quote == '"' || quote == '\'') {
      const std::size_t close = s_.find(quote, pos_ + 1);
      pos_ = close == npos ? s_.size() : close + 1;
      return;
    }
    while (pos_ < s_.size() && !is_space(s_[pos_]) && s_[pos_] != '>') ++pos_;
  }

  std::string_view s_;
  const std::function<bool(const Token&)>& emit_;
  std::size_t pos_ = 0;
  std::size_t foreign_ = 0;  // open svg and math elements
  bool go_on_ = true;
};

// Reads the attributes of a tag's source text one by one.
class AttributeReader {
 public:
  // Expects the text of a start tag, beginning with "<". In "</a>" the name itself would be read
  // as an attribute.
  explicit AttributeReader(std::string_view tag) : s_(tag) {
    pos_ = 1;
    while (pos_ < s_.size() && !is_space(s_[pos_]) && s_[pos_] != '/' && s_[pos_] != '>') ++pos_;
  }

  // False when no attribute is left.
  bool next(std::string_view& name, std::string_view& value) {
    while (pos_ < s_.size() && (is_space(s_[pos_]) || s_[pos_] == '/')) ++pos_;
    if (pos_ >= s_.size() || s_[pos_] == '>') return false;
    // The first character is taken whatever it is, so a name may begin with "=" and each call
    // advances.
    const std::size_t begin = pos_++;
    while (pos_ < s_.size() && !is_space(s_[pos_]) && s_[pos_] != '/' && s_[pos_] != '>' && s_[pos_] != '=') ++pos_;
    name = s_.substr(begin, pos_ - begin);
    value = {};
    std::size_t look = pos_;
    while (look < s_.size() && is_space(s_[look])) ++look;
    if (look >= s_.size() || s_[look] != '=') return true;
    pos_ = look + 1;
    while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
    const char quote = pos_ < s_.size() ? s_[pos_] : '\0';
    if (quote == '"' || quote == '\'') {
      // An unclosed quote takes the rest of the text. pos_ can then end up one past the size,
      // which is why the bounds tests use < and >= rather than equality.
      const std::size_t close = std::min(s_.find(quote, pos_ + 1), s_.size());
      value = s_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
      return true;
    }
    const std::size_t vbegin = pos_;
    while (pos_ < s_.size() && !is_space(s_[pos_]) && s_[pos_] != '>') ++pos_;
    value = s_.substr(vbegin, pos_ - vbegin);
    return true;
  }

 private:
  std::string_view s_;
  std::size_t pos_;
};

}  // namespace

void scan(std::string_view html, const std::function<bool(const Token&)>& on_token) { Scanner(html, on_token).run(); }

// The first match wins, as in HTML when a name is repeated. The value is a view into the scanned
// input and lives no longer than it.
std::optional<std::string_view> attribute(const Token& tag, std::string_view name) {
  AttributeReader reader(tag.text);
  std::string_view key, value;
  while (reader.next(key, value)) {
    if (ascii_iequals(key, name)) return value;
  }
  return std::nullopt;
}

// Folds only A to Z; other bytes, UTF-8 included, must match exactly. The size test comes first
// because std::equal reads b to the length of a.
bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::size_t count_tag_openings(std::string_view text) {
  std::size_t n = 0;
  // "<b>x</b> < 3 <!" counts 2: "<b" and "</".
  for (std::size_t i = text.find('<'); i != npos; i = text.find('<', i + 1)) {
    if (i + 1 < text.size() && (is_alpha(text[i + 1]) || text[i + 1] == '/')) ++n;
  }
  return n;
}

}  // namespace vandorelle::html
