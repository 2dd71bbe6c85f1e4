/*
 * Holds the tables that decide which elements and attributes survive, and the functions that look
 * names up in them. The HTML writer asks about the element first, then about each of its
 * attributes, and then whether an attribute's value needs a URL check. Attributes pass through a
 * list common to all elements or through the element's own row, which can also switch on two
 * shared groups. Names are compared byte for byte, so callers must pass them in lower case. The
 * tables are compile-time constants, and a name found in none of them is refused.
 */
#include "app-logic/sanitizer/sanitize_policy.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace vandorelle::app_logic::sanitizer {
namespace {

using namespace std::string_view_literals;

// Sorted, for binary search.
constexpr std::array kElements = {
    "a"sv,      "abbr"sv,   "acronym"sv,    "area"sv,   "article"sv, "aside"sv,   "b"sv,      "bdi"sv,
    "bdo"sv,    "blockquote"sv, "br"sv,     "caption"sv, "center"sv, "cite"sv,    "code"sv,   "col"sv,
    "colgroup"sv, "data"sv, "dd"sv,         "del"sv,    "details"sv, "dfn"sv,     "div"sv,    "dl"sv,
    "dt"sv,     "em"sv,     "figcaption"sv, "figure"sv, "footer"sv,  "h1"sv,      "h2"sv,     "h3"sv,
    "h4"sv,     "h5"sv,     "h6"sv,         "header"sv, "hgroup"sv,  "hr"sv,      "i"sv,      "img"sv,
    "ins"sv,    "kbd"sv,    "li"sv,         "map"sv,    "mark"sv,    "nav"sv,     "ol"sv,     "p"sv,
    "pre"sv,    "q"sv,      "rp"sv,         "rt"sv,     "rtc"sv,     "ruby"sv,    "s"sv,      "samp"sv,
    "small"sv,  "span"sv,   "strike"sv,     "strong"sv, "style"sv,   "sub"sv,     "summary"sv, "sup"sv,
    "table"sv,  "tbody"sv,  "td"sv,         "th"sv,     "thead"sv,   "time"sv,    "tr"sv,     "tt"sv,
    "u"sv,      "ul"sv,     "var"sv,        "wbr"sv,
};
// Makes a change to the list deliberate: adding or removing a name fails to compile until this
// number follows.
static_assert(kElements.size() == 76);
// A binary search over an unsorted list could miss names that are in it. The order is by bytes, so
// h6 comes before header, and col before colgroup.
static_assert(std::is_sorted(kElements.begin(), kElements.end()));

// Accepted on every allowed element. Only style gets more than escaping: the writer passes its
// value through filter_css.
constexpr std::array kGlobalAttributes = {"class"sv, "lang"sv, "style"sv, "title"sv};

constexpr std::array kAlignChar = {"align"sv, "char"sv, "charoff"sv};
constexpr std::array kTableLayout = {"bgcolor"sv, "cellpadding"sv, "cellspacing"sv, "height"sv, "valign"sv, "width"sv};

// One element's row. own only points at its list, so that list must live as long as the table, as
// the constants below do.
struct ElementAttributes {
  std::string_view element;
  std::span<const std::string_view> own;
  bool align_char = false;    // align, char, charoff
  bool table_layout = false;  // bgcolor, width, height, valign, cellpadding, cellspacing
};

constexpr std::array kHref = {"href"sv, "hreflang"sv};
constexpr std::array kDir = {"dir"sv};
constexpr std::array kCite = {"cite"sv};
constexpr std::array kColumn = {"span"sv};
constexpr std::array kEdit = {"cite"sv, "datetime"sv};
constexpr std::array kRule = {"align"sv, "size"sv, "width"sv};
constexpr std::array kImage = {"align"sv, "alt"sv, "height"sv, "src"sv, "width"sv};
constexpr std::array kStart = {"start"sv};
constexpr std::array kSummary = {"summary"sv};
constexpr std::array kCell = {"colspan"sv, "headers"sv, "rowspan"sv};
constexpr std::array kHeaderCell = {"colspan"sv, "headers"sv, "rowspan"sv, "scope"sv};
constexpr std::span<const std::string_view> kNone;

// The lookup stops at the first match, so an element needs a single row holding all it may carry;
// a second row would be ignored. Order does not matter. An element without a row gets only the
// global attributes.
constexpr std::array kPerElement = {
    ElementAttributes{"a", kHref},
    ElementAttributes{"bdo", kDir},
    ElementAttributes{"blockquote", kCite},
    ElementAttributes{"col", kColumn, true},
    ElementAttributes{"colgroup", kColumn, true},
    ElementAttributes{"del", kEdit},
    ElementAttributes{"hr", kRule},
    ElementAttributes{"img", kImage},
    ElementAttributes{"ins", kEdit},
    ElementAttributes{"ol", kStart},
    ElementAttributes{"q", kCite},
    ElementAttributes{"table", kSummary, true, true},
    ElementAttributes{"tbody", kNone, true},
    ElementAttributes{"td", kCell, true, true},
    ElementAttributes{"th", kHeaderCell, true, true},
    ElementAttributes{"thead", kNone, true},
    ElementAttributes{"tr", kNone, true, true},
};

// Matched by attribute name alone, whatever the element. A new attribute that holds a URL must be
// added here as well as to its row, or the writer would put its value out without asking
// urls::url_allowed.
constexpr std::array kUrlAttributes = {"cite"sv, "href"sv, "src"sv};
// An allowed element that takes no content must be listed here too, or the writer would give it an
// end tag.
constexpr std::array kVoid = {"area"sv, "br"sv, "col"sv, "hr"sv, "img"sv, "wbr"sv};

bool contains(std::span<const std::string_view> list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

bool element_allowed(std::string_view name) {
  return std::binary_search(kElements.begin(), kElements.end(), name);
}

// The script's text goes with it; for other refused elements the writer keeps the children.
bool element_dropped_whole(std::string_view name) { return name == "script"; }

// For td and width, the global list and td's own list fail, align_char does not cover it, and
// table_layout accepts it. For p and width there is no row, so the answer is no.
bool attribute_allowed(std::string_view element, std::string_view attribute) {
  if (contains(kGlobalAttributes, attribute)) return true;
  const auto* rules = std::find_if(kPerElement.begin(), kPerElement.end(),
                                   [&](const ElementAttributes& e) { return e.element == element; });
  if (rules == kPerElement.end()) return false;
  return contains(rules->own, attribute) || (rules->align_char && contains(kAlignChar, attribute)) ||
         (rules->table_layout && contains(kTableLayout, attribute));
}

bool attribute_is_url(std::string_view attribute) { return contains(kUrlAttributes, attribute); }

bool element_is_void(std::string_view name) { return contains(kVoid, name); }

}  // namespace vandorelle::app_logic::sanitizer
