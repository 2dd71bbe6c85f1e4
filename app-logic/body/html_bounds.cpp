/*
 * Estimates, without building a tree, how costly a piece of markup would be to parse.
 * within_limits refuses by byte size first, then lets the scanner feed tag events to a
 * BoundsCheck, which keeps a stack of open element names and running totals. Crossing a limit sets
 * a flag that nothing clears, and the verdict is read once the scan has ended. The stack holds
 * views into the markup, which must outlive the check.
 */
#include "app-logic/body/html_bounds.hpp"

#include <array>
#include <vector>

#include "app-logic/body/html_scanner.hpp"

namespace vandorelle::app_logic::body {

namespace {

// Elements that never stay open: void elements, and those whose next sibling
// closes them (p, li, td, ...), which the parser does not let pile up.
constexpr std::array<std::string_view, 32> kNotNesting{
    "area",  "base",  "br",    "col",  "embed", "hr",       "img",   "input", "link",   "meta",     "param",
    "source", "track", "wbr",  "keygen", "basefont", "bgsound", "frame", "p",  "li",     "dt",       "dd",
    "td",    "th",    "tr",    "thead", "tbody", "tfoot",   "option", "optgroup", "colgroup", "caption"};

// Formatting elements closed by another element's end tag stay on the
// parser's list and are re-opened (cloned) before later text.
constexpr std::array<std::string_view, 14> kFormatting{"a",  "b",      "big",    "code", "em", "font", "i",
                                                       "nobr", "s", "small", "strike", "strong", "tt", "u"};

bool is_formatting(std::string_view name) {
  for (const auto n : kFormatting) {
    if (ascii_iequals(name, n)) return true;
  }
  return false;
}

bool stays_open(std::string_view name) {
  for (const auto n : kNotNesting) {
    if (ascii_iequals(name, n)) return false;
  }
  return true;
}

class BoundsCheck final : public TagVisitor {
 public:
  explicit BoundsCheck(const HtmlLimits& limits) : limits_(limits) { open_.reserve(limits.max_depth + 1); }

  bool exceeded() const { return exceeded_; }

  void on_text(std::string_view) override {}

  void on_start_tag(std::string_view name, std::size_t attributes, bool self_closing) override {
    attributes_ += attributes;
    note_tag();
    // The first test catches one overloaded tag, the second many moderate ones: under the default
    // limits, 500 tags with 101 attributes each pass the first and fail the second at 50,500.
    if (attributes > limits_.max_attributes_per_tag || attributes_ > limits_.max_attributes) exceeded_ = true;
    // "<x/>" closes itself only in SVG and MathML.
    if ((self_closing && in_foreign_content()) || !stays_open(name)) return;
    // With the default limit the 257th open element sets the flag and is not pushed, so the stack
    // never outgrows max_depth.
    if (open_.size() == limits_.max_depth) {
      exceeded_ = true;
      return;
    }
    open_.push_back(name);
    if (ascii_iequals(name, "svg") || ascii_iequals(name, "math")) ++foreign_;
  }

  void on_end_tag(std::string_view name) override {
    note_tag();
    // Closes the innermost open element of that name and what was opened inside it; an end tag
    // without a match leaves the stack alone. In "<b><i></b>" both entries go, and the i adds one
    // to hidden_.
    for (std::size_t i = open_.size(); i-- > 0;) {
      if (!ascii_iequals(open_[i], name)) continue;
      for (std::size_t j = i; j < open_.size(); ++j) {
        if (ascii_iequals(open_[j], "svg") || ascii_iequals(open_[j], "math")) --foreign_;
        if (j > i && is_formatting(open_[j])) note_hidden(1);
      }
      open_.resize(i);
      return;
    }
  }

  void on_skipped(std::string_view text) override { note_hidden(count_tag_openings(text)); }

  bool in_foreign_content() const override { return foreign_ > 0; }

 private:
  void note_hidden(std::size_t n) {
    hidden_ += n;
    if (hidden_ > limits_.max_hidden_tags) exceeded_ = true;
  }

  void note_tag() {
    if (++tags_ > limits_.max_tags) exceeded_ = true;
  }

  const HtmlLimits& limits_;
  std::vector<std::string_view> open_;
  // Equals the number of svg and math entries in open_; the scanner relies on it to decide whether
  // a tag such as style starts raw text.
  std::size_t foreign_ = 0;
  std::size_t tags_ = 0;
  std::size_t attributes_ = 0;
  std::size_t hidden_ = 0;
  bool exceeded_ = false;
};

}  // namespace

bool within_limits(std::string_view html, const HtmlLimits& limits) {
  if (html.size() > limits.max_bytes) return false;
  BoundsCheck check(limits);
  scan_tags(html, check);
  return !check.exceeded();
}

}  // namespace vandorelle::app_logic::body
