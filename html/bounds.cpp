#include "html/bounds.hpp"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "html/scan.hpp"

namespace vandorelle::html {
namespace {

bool among(GumboTag tag, std::initializer_list<GumboTag> set) { return std::ranges::find(set, tag) != set.end(); }

// Never on the builder's stack of open elements: void elements and the
// document's own wrappers.
bool stays_closed(GumboTag tag) {
  return among(tag, {GUMBO_TAG_AREA,   GUMBO_TAG_BASE,   GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR,
                     GUMBO_TAG_COL,    GUMBO_TAG_EMBED,  GUMBO_TAG_FRAME,    GUMBO_TAG_HR,      GUMBO_TAG_IMAGE,
                     GUMBO_TAG_IMG,    GUMBO_TAG_INPUT,  GUMBO_TAG_KEYGEN,   GUMBO_TAG_LINK,    GUMBO_TAG_META,
                     GUMBO_TAG_PARAM,  GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK,    GUMBO_TAG_WBR,     GUMBO_TAG_HTML,
                     GUMBO_TAG_HEAD,   GUMBO_TAG_BODY,   GUMBO_TAG_FRAMESET});
}

// Elements whose start tag closes an open one of the same group (p, li,
// cells, rows, ...): 0 for none.
int sibling_group(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P: return 1;
    case GUMBO_TAG_LI: return 2;
    case GUMBO_TAG_DT: case GUMBO_TAG_DD: return 3;
    case GUMBO_TAG_TD: case GUMBO_TAG_TH: return 4;
    case GUMBO_TAG_TR: return 5;
    case GUMBO_TAG_TBODY: case GUMBO_TAG_THEAD: case GUMBO_TAG_TFOOT: return 6;
    case GUMBO_TAG_OPTION: case GUMBO_TAG_OPTGROUP: return 7;
    case GUMBO_TAG_RB: case GUMBO_TAG_RP: case GUMBO_TAG_RT: case GUMBO_TAG_RTC: return 8;
    default: return 0;
  }
}

// A cell holds the formatting elements opened inside it.
bool is_cell(GumboTag tag) { return among(tag, {GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_CAPTION}); }

// Elements the builder re-opens (clones) before later content when another
// element's end closed them.
bool is_formatting(GumboTag tag) {
  return among(tag, {GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM, GUMBO_TAG_FONT,
                     GUMBO_TAG_I, GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG,
                     GUMBO_TAG_TT, GUMBO_TAG_U});
}

// Elements that fence off the formatting elements opened before them.
bool is_marker(GumboTag tag) {
  return among(tag, {GUMBO_TAG_APPLET, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE});
}

// Where the search for an open element to close ends.
bool is_scope_boundary(GumboTag tag) {
  return is_marker(tag) || is_cell(tag) || tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_BUTTON;
}

// The builder's "special" elements: an end tag of an ordinary element does
// not close past them.
bool is_special(GumboTag tag) {
  return among(tag, {GUMBO_TAG_ADDRESS, GUMBO_TAG_APPLET,   GUMBO_TAG_ARTICLE,  GUMBO_TAG_ASIDE,   GUMBO_TAG_BLOCKQUOTE,
                     GUMBO_TAG_BUTTON,  GUMBO_TAG_CENTER,   GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,     GUMBO_TAG_DIV,
                     GUMBO_TAG_DL,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE, GUMBO_TAG_FOOTER,
                     GUMBO_TAG_FORM,    GUMBO_TAG_H1,       GUMBO_TAG_H2,       GUMBO_TAG_H3,      GUMBO_TAG_H4,
                     GUMBO_TAG_H5,      GUMBO_TAG_H6,       GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,  GUMBO_TAG_IFRAME,
                     GUMBO_TAG_LISTING, GUMBO_TAG_MAIN,     GUMBO_TAG_MARQUEE,  GUMBO_TAG_MENU,    GUMBO_TAG_NAV,
                     GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_OBJECT,  GUMBO_TAG_OL,
                     GUMBO_TAG_PLAINTEXT, GUMBO_TAG_PRE,    GUMBO_TAG_SCRIPT,   GUMBO_TAG_SECTION, GUMBO_TAG_SELECT,
                     GUMBO_TAG_STYLE,   GUMBO_TAG_SUMMARY,  GUMBO_TAG_TABLE,    GUMBO_TAG_TEMPLATE, GUMBO_TAG_TEXTAREA,
                     GUMBO_TAG_TITLE,   GUMBO_TAG_UL,       GUMBO_TAG_XMP,      GUMBO_TAG_P,       GUMBO_TAG_LI,
                     GUMBO_TAG_DD,      GUMBO_TAG_DT,       GUMBO_TAG_TD,       GUMBO_TAG_TH,      GUMBO_TAG_TR,
                     GUMBO_TAG_TBODY,   GUMBO_TAG_THEAD,    GUMBO_TAG_TFOOT,    GUMBO_TAG_CAPTION, GUMBO_TAG_SVG,
                     GUMBO_TAG_MATH});
}

// Start tags before which the builder re-opens formatting elements.
bool reopens_formatting(GumboTag tag) {
  return !is_special(tag) || among(tag, {GUMBO_TAG_APPLET, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_BUTTON,
                                         GUMBO_TAG_SELECT, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED, GUMBO_TAG_XMP});
}

// A formatting element is told apart from another by its name and its
// attributes: the builder keeps at most three equal ones.
std::uint64_t identity(const Token& t) {
  std::uint64_t h = 1469598103934665603ULL;
  for (const char c : t.text.substr(1 + t.name.size())) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return h ^ static_cast<std::uint64_t>(t.tag);
}

// The classes above for every tag, looked up once per token.
enum Class : unsigned {
  kStaysClosed = 1, kFormatting = 2, kMarker = 4, kCell = 8, kScopeBoundary = 16, kSpecial = 32, kReopens = 64
};

class Classes {
 public:
  Classes() {
    for (unsigned t = 0; t <= GUMBO_TAG_LAST; ++t) {
      const auto tag = static_cast<GumboTag>(t);
      const std::pair<bool, Class> has[] = {
          {stays_closed(tag), kStaysClosed}, {is_formatting(tag), kFormatting},   {is_marker(tag), kMarker},
          {is_cell(tag), kCell},             {is_scope_boundary(tag), kScopeBoundary}, {is_special(tag), kSpecial},
          {reopens_formatting(tag), kReopens}};
      for (const auto& [yes, c] : has) flags_[t] |= yes ? c : 0u;
      group_[t] = static_cast<unsigned char>(sibling_group(tag));
    }
  }
  bool is(GumboTag tag, Class c) const { return (flags_[tag] & c) != 0; }
  int group(GumboTag tag) const { return group_[tag]; }

 private:
  std::array<unsigned char, GUMBO_TAG_LAST + 1> flags_{};
  std::array<unsigned char, GUMBO_TAG_LAST + 1> group_{};
};

const Classes& classes() {
  static const Classes c;
  return c;
}

class TreeEstimate {
 public:
  explicit TreeEstimate(const Limits& limits) : limits_(limits), c_(classes()) {
    open_.reserve(std::min<std::size_t>(limits.max_depth, 1 << 16) + 1);
  }

  // False once a bound is crossed.
  bool take(const Token& t) {
    switch (t.kind) {
      case TokenKind::Text:
        reopen();
        break;
      case TokenKind::RawText:
        hidden_ += count_tag_openings(t.text);
        break;
      case TokenKind::StartTag:
        ++tags_;
        start(t);
        break;
      case TokenKind::EndTag:
        ++tags_;
        end(t);
        break;
    }
    work_ += open_.size();
    return tags_ + reopened_ <= limits_.max_tags && work_ <= limits_.max_depth_work &&
           open_.size() <= limits_.max_depth && attributes_ <= limits_.max_attributes &&
           hidden_ <= limits_.max_hidden_tags && !wide_tag_;
  }

 private:
  struct Open {
    GumboTag tag;
    std::string_view name;
  };
  struct Entry {
    GumboTag tag;
    std::uint64_t identity;
    bool open;  // still on the stack, so not re-opened
    bool marker;
  };

  void start(const Token& t) {
    attributes_ += t.attributes;
    wide_tag_ = t.attributes > limits_.max_attributes_per_tag;
    const bool reopens = c_.is(t.tag, kReopens);
    if ((t.foreign && t.self_closing) || c_.is(t.tag, kStaysClosed)) {
      if (reopens) reopen();
      return;
    }
    if (const int group = c_.group(t.tag); group != 0) close_sibling(group);
    if (c_.is(t.tag, kSpecial) && t.tag != GUMBO_TAG_P) close_sibling(c_.group(GUMBO_TAG_P));
    if (reopens) reopen();
    push(t.tag, t.name);
    if (c_.is(t.tag, kMarker) || c_.is(t.tag, kCell)) active_.push_back({t.tag, 0, false, true});
    if (c_.is(t.tag, kFormatting)) add_formatting(t);
  }

  void push(GumboTag tag, std::string_view name) {
    open_.push_back({tag, name});
    ++open_count_[tag];
    ++group_count_[c_.group(tag)];
  }

  // Closes the innermost open element of the group, unless a boundary lies
  // before it (an li inside a table inside an li stays open).
  void close_sibling(int group) {
    if (group_count_[group] == 0) return;
    for (std::size_t i = open_.size(); i-- > 0;) {
      const GumboTag tag = open_[i].tag;
      if (c_.group(tag) == group) return pop_to(i);
      if (c_.is(tag, kScopeBoundary)) return;
      if (group != 1 && c_.is(tag, kSpecial) && tag != GUMBO_TAG_DIV && tag != GUMBO_TAG_ADDRESS &&
          tag != GUMBO_TAG_P) {
        return;
      }
    }
  }

  void add_formatting(const Token& t) {
    const std::uint64_t id = identity(t);
    std::size_t equal = 0, first = active_.size();
    for (std::size_t i = active_.size(); i-- > 0 && !active_[i].marker;) {
      if (active_[i].tag == t.tag && active_[i].identity == id) ++equal, first = i;
    }
    if (equal >= 3) active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(first));
    active_.push_back({t.tag, id, true, false});
  }

  void end(const Token& t) {
    if (c_.is(t.tag, kStaysClosed)) return;
    if (c_.is(t.tag, kFormatting)) return end_formatting(t.tag);
    if (t.tag != GUMBO_TAG_UNKNOWN && open_count_[t.tag] == 0) return;
    const bool special = c_.is(t.tag, kSpecial);
    for (std::size_t i = open_.size(); i-- > 0;) {
      const Open& o = open_[i];
      if (o.tag == t.tag && (t.tag != GUMBO_TAG_UNKNOWN || ascii_iequals(o.name, t.name))) return pop_to(i);
      if (special ? c_.is(o.tag, kScopeBoundary) : c_.is(o.tag, kSpecial)) return;
    }
  }

  void end_formatting(GumboTag tag) {
    for (std::size_t i = active_.size(); i-- > 0 && !active_[i].marker;) {
      if (active_[i].tag != tag) continue;
      const bool open = active_[i].open;
      active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
      if (!open) return;
      for (std::size_t k = open_.size(); k-- > 0 && !c_.is(open_[k].tag, kScopeBoundary);) {
        if (open_[k].tag == tag) return pop_to(k);
      }
      return;
    }
  }

  // Pops the open elements from `index` up; formatting elements among them
  // stay listed, to be re-opened before later content.
  void pop_to(std::size_t index) {
    while (open_.size() > index) {
      const GumboTag tag = open_.back().tag;
      open_.pop_back();
      --open_count_[tag];
      --group_count_[c_.group(tag)];
      if (c_.is(tag, kFormatting)) mark_closed(tag);
      if (c_.is(tag, kMarker) || c_.is(tag, kCell)) clear_to_marker();
    }
  }

  void mark_closed(GumboTag tag) {
    for (std::size_t i = active_.size(); i-- > 0 && !active_[i].marker;) {
      if (active_[i].tag == tag && active_[i].open) return void(active_[i].open = false);
    }
  }

  void clear_to_marker() {
    while (!active_.empty()) {
      const bool marker = active_.back().marker;
      active_.pop_back();
      if (marker) return;
    }
  }

  // The builder clones every listed formatting element that is no longer
  // open, in order, into the current node.
  void reopen() {
    std::size_t i = active_.size();
    while (i > 0 && !active_[i - 1].marker && !active_[i - 1].open) --i;
    for (; i < active_.size(); ++i) {
      active_[i].open = true;
      push(active_[i].tag, {});
      ++reopened_;
    }
  }

  const Limits& limits_;
  const Classes& c_;
  std::vector<Open> open_;
  std::vector<Entry> active_;
  std::array<std::size_t, GUMBO_TAG_LAST + 1> open_count_{};
  std::array<std::size_t, 9> group_count_{};
  std::size_t tags_ = 0;
  std::size_t reopened_ = 0;
  std::size_t work_ = 0;
  std::size_t attributes_ = 0;
  std::size_t hidden_ = 0;
  bool wide_tag_ = false;
};

// Never inside a UTF-8 sequence.
std::size_t character_boundary(std::string_view s, std::size_t n) {
  while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

Fit fit(std::string_view html, const Limits& limits) {
  Fit result;
  result.within = html.size() <= limits.max_bytes;
  result.length = character_boundary(html, std::min(html.size(), limits.max_bytes));
  TreeEstimate estimate(limits);
  scan(html.substr(0, result.length), [&](const Token& t) {
    if (estimate.take(t)) return true;
    result.within = false;
    result.length = t.offset;
    return false;
  });
  return result;
}

}  // namespace vandorelle::html
