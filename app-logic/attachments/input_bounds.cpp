/*
 * Finds where to cut HTML so that estimates of its elements, depth and attributes stay within
 * given bounds. bounded_length applies the byte limit and gives the rest to Scanner, which makes
 * one pass. For each byte, step advances the live tag-reading hypotheses; a "<" that may begin a
 * tag then opens a new one and updates the element and depth estimates. The scanner does not
 * decide whether a "<" stands in text, a comment or a quoted value, but follows the possible
 * readings side by side. Crossing a bound ends the scan at the start of a tag.
 */
#include "app-logic/attachments/input_bounds.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

namespace vandorelle::app_logic::attachments {
namespace {

using namespace std::string_view_literals;

// The tokenizer's states inside a tag (the HTML standard's names).
enum State : std::size_t {
  kTagName, kBeforeAttrName, kAttrName, kAfterAttrName, kBeforeAttrValue,
  kValueDoubleQuoted, kValueSingleQuoted, kValueUnquoted, kAfterValueQuoted, kSelfClosing, kStateCount
};

// One possible reading of the input in which a tag is still open. There is one slot per state, so
// readings that reach the same state are merged by move.
struct Hypothesis {
  bool live = false;
  std::size_t attributes = 0;
  std::size_t start = 0;  // offset of the "<" that opened the tag
};

using Hypotheses = std::array<Hypothesis, kStateCount>;

constexpr std::array kNotNesting = {
    // void elements
    "area"sv, "base"sv, "basefont"sv, "bgsound"sv, "br"sv, "col"sv, "embed"sv, "frame"sv, "hr"sv, "image"sv,
    "img"sv, "input"sv, "keygen"sv, "link"sv, "meta"sv, "param"sv, "source"sv, "track"sv, "wbr"sv,
    // end tag optional: closed by the next sibling
    "caption"sv, "colgroup"sv, "dd"sv, "dt"sv, "li"sv, "optgroup"sv, "option"sv, "p"sv, "rb"sv, "rp"sv, "rt"sv,
    "rtc"sv, "tbody"sv, "td"sv, "tfoot"sv, "th"sv, "thead"sv, "tr"sv};

// An end tag does not close elements beyond these (the parser's scope).
constexpr std::array kScopeBoundaries = {"applet"sv, "caption"sv, "html"sv,  "marquee"sv,
                                         "object"sv, "table"sv,   "td"sv,    "template"sv, "th"sv};
// Limits the search so that an end tag costs a fixed amount of work however deep the nesting is.
constexpr std::size_t kEndTagReach = 8;

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool tag_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool listed(std::string_view name, std::span<const std::string_view> list) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::string tag_name_at(std::string_view html, std::size_t i) {
  std::string name;
  for (; i < html.size() && name.size() < 16 && !tag_space(html[i]) && html[i] != '/' && html[i] != '>'; ++i)
    name.push_back(ascii_lower(html[i]));
  return name;
}

class Scanner {
 public:
  Scanner(std::string_view html, const HtmlBounds& bounds) : html_(html), bounds_(bounds) {}

  // Returns where to cut (html.size() when nothing crosses a bound).
  std::size_t run() {
    for (std::size_t i = 0; i < html_.size(); ++i) {
      // The byte goes to the hypotheses already live before tag_start adds a new one; the new one
      // thus begins with the character after its "<".
      step(html_[i]);
      if (html_[i] == '<' && !tag_start(i)) return std::min(i, cut_);
      if (cut_ != kNoCut) return cut_;
    }
    return html_.size();
  }

 private:
  static constexpr std::size_t kNoCut = static_cast<std::size_t>(-1);

  // A "<" that may open a tag; false when the tag crosses a bound.
  bool tag_start(std::size_t i) {
    const bool end_tag = i + 2 < html_.size() && html_[i + 1] == '/' && ascii_alpha(html_[i + 2]);
    const bool start_tag = i + 1 < html_.size() && ascii_alpha(html_[i + 1]);
    if (!start_tag && !end_tag) return true;
    open_tag_hypothesis(i);
    if (end_tag) {
      close_element(tag_name_at(html_, i + 2));
      return true;
    }
    if (++elements_ > bounds_.max_elements) return false;
    return open_element(tag_name_at(html_, i + 1));
  }

  void open_tag_hypothesis(std::size_t i) {
    Hypothesis& h = current_[kTagName];
    // If "<a<b" leaves a reading live in this slot, the earlier start is kept, so a later cut
    // removes both.
    h.start = h.live ? std::min(h.start, i) : i;
    h.live = true;
  }

  bool open_element(std::string name) {
    if (listed(name, kNotNesting)) return true;
    open_.push_back(std::move(name));
    return open_.size() <= bounds_.max_depth;
  }

  // Closes the matching element and everything opened inside it: with div, b and i open, "</b>"
  // leaves only div. An end tag without a match in reach changes nothing.
  void close_element(const std::string& name) {
    const std::size_t reach = std::min(open_.size(), kEndTagReach);
    for (std::size_t k = 0; k < reach; ++k) {
      const std::string& candidate = open_[open_.size() - 1 - k];
      // Equality is tested before the boundary, so "</table>" closes a table while "</div>" inside
      // it cannot reach a div outside.
      if (candidate == name) {
        open_.resize(open_.size() - 1 - k);
        return;
      }
      if (listed(candidate, kScopeBoundaries)) return;
    }
  }

  void step(char c) {
    next_ = Hypotheses{};
    for (std::size_t s = 0; s < kStateCount; ++s) {
      if (current_[s].live) advance(static_cast<State>(s), current_[s], c);
    }
    current_ = next_;
  }

  // Merging keeps the worst of both: 3 attributes from offset 40 and 5 from offset 90 become 5
  // from offset 40. This holds the work per byte to one slot per state, at the price of a count
  // that may be too high.
  void move(State to, Hypothesis h) {
    Hypothesis& slot = next_[to];
    if (!slot.live) {
      slot = h;
    } else {
      slot.attributes = std::max(slot.attributes, h.attributes);
      slot.start = std::min(slot.start, h.start);
    }
  }

  void new_attribute(Hypothesis h) {
    // Cutting at h.start removes the whole tag, not just the attribute that crossed the limit.
    if (++h.attributes > bounds_.max_attributes_per_tag) cut_ = std::min(cut_, h.start);
    move(kAttrName, h);
  }

  // The hypothesis is not moved on, so this reading ends here. Several readings may close on one
  // ">", and each adds its attributes to the total.
  void close_tag(const Hypothesis& h) {
    total_attributes_ += h.attributes;
    if (total_attributes_ > bounds_.max_attributes) cut_ = std::min(cut_, h.start);
  }

  // One character in one state, as the HTML tokenizer reads it.
  void advance(State s, Hypothesis h, char c) {
    const bool space = tag_space(c);
    switch (s) {
      case kTagName:
        if (space) return move(kBeforeAttrName, h);
        if (c == '/') return move(kSelfClosing, h);
        if (c == '>') return close_tag(h);
        return move(kTagName, h);
      case kBeforeAttrName:
        if (space) return move(kBeforeAttrName, h);
        // Calling advance again reads the same character in another state, which the standard
        // calls reconsuming.
        if (c == '/' || c == '>') return advance(kAfterAttrName, h, c);
        return new_attribute(h);
      case kAttrName:
        if (space || c == '/' || c == '>') return advance(kAfterAttrName, h, c);
        if (c == '=') return move(kBeforeAttrValue, h);
        return move(kAttrName, h);
      case kAfterAttrName:
        if (space) return move(kAfterAttrName, h);
        if (c == '/') return move(kSelfClosing, h);
        if (c == '=') return move(kBeforeAttrValue, h);
        if (c == '>') return close_tag(h);
        return new_attribute(h);
      case kBeforeAttrValue:
        if (space) return move(kBeforeAttrValue, h);
        if (c == '"') return move(kValueDoubleQuoted, h);
        if (c == '\'') return move(kValueSingleQuoted, h);
        if (c == '>') return close_tag(h);
        return move(kValueUnquoted, h);
      case kValueDoubleQuoted:
        return move(c == '"' ? kAfterValueQuoted : kValueDoubleQuoted, h);
      case kValueSingleQuoted:
        return move(c == '\'' ? kAfterValueQuoted : kValueSingleQuoted, h);
      case kValueUnquoted:
        if (space) return move(kBeforeAttrName, h);
        if (c == '>') return close_tag(h);
        return move(kValueUnquoted, h);
      case kAfterValueQuoted:
        if (space) return move(kBeforeAttrName, h);
        if (c == '/') return move(kSelfClosing, h);
        if (c == '>') return close_tag(h);
        return advance(kBeforeAttrName, h, c);
      case kSelfClosing:
        if (c == '>') return close_tag(h);
        return advance(kBeforeAttrName, h, c);
      case kStateCount:
        return;
    }
  }

  std::string_view html_;
  const HtmlBounds& bounds_;
  Hypotheses current_{};
  Hypotheses next_{};
  std::size_t cut_ = kNoCut;
  std::size_t elements_ = 0;
  std::size_t total_attributes_ = 0;
  std::vector<std::string> open_;
};

}  // namespace

std::size_t bounded_length(std::string_view html, const HtmlBounds& bounds) {
  // When the byte limit falls on a continuation byte, n moves back to the character's first byte.
  // Cuts made by the scanner land on a "<", a single byte, so they split nothing either.
  std::size_t n = std::min(html.size(), bounds.max_bytes);
  while (n > 0 && n < html.size() && (static_cast<unsigned char>(html[n]) & 0xC0) == 0x80) --n;
  return Scanner(html.substr(0, n), bounds).run();
}

}  // namespace vandorelle::app_logic::attachments
