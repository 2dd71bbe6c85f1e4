#include "providers/html_text.hpp"

#include <glib.h>
#include <gumbo.h>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <vector>

#include "providers/html_scan.hpp"

namespace vandorelle::providers {
namespace {

using html_scan::Token;
using html_scan::TokenKind;

GumboTag tag_of(std::string_view name) { return gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size())); }

bool among(GumboTag tag, std::initializer_list<GumboTag> set) { return std::ranges::find(set, tag) != set.end(); }

bool is_hidden(GumboTag tag) {
  return among(tag, {GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_HEAD, GUMBO_TAG_TEMPLATE, GUMBO_TAG_NOSCRIPT,
                     GUMBO_TAG_TITLE});
}

bool is_block(GumboTag tag) {
  return among(tag, {GUMBO_TAG_P, GUMBO_TAG_DIV, GUMBO_TAG_TR, GUMBO_TAG_LI, GUMBO_TAG_UL, GUMBO_TAG_OL,
                     GUMBO_TAG_TABLE, GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5,
                     GUMBO_TAG_H6, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_PRE, GUMBO_TAG_HR, GUMBO_TAG_SECTION,
                     GUMBO_TAG_ARTICLE, GUMBO_TAG_HEADER, GUMBO_TAG_FOOTER, GUMBO_TAG_BODY});
}

bool is_void(GumboTag tag) {
  return among(tag, {GUMBO_TAG_AREA, GUMBO_TAG_BASE, GUMBO_TAG_BR, GUMBO_TAG_COL, GUMBO_TAG_EMBED, GUMBO_TAG_HR,
                     GUMBO_TAG_IMG, GUMBO_TAG_INPUT, GUMBO_TAG_LINK, GUMBO_TAG_META, GUMBO_TAG_PARAM,
                     GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK, GUMBO_TAG_WBR, GUMBO_TAG_KEYGEN, GUMBO_TAG_BASEFONT,
                     GUMBO_TAG_BGSOUND, GUMBO_TAG_FRAME, GUMBO_TAG_IMAGE});
}

// Elements the tree builder keeps re-opening after they were implicitly
// closed; each stays counted until its own end tag.
bool is_formatting(GumboTag tag) {
  return among(tag, {GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM, GUMBO_TAG_FONT,
                     GUMBO_TAG_I, GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE,
                     GUMBO_TAG_STRONG, GUMBO_TAG_TT, GUMBO_TAG_U});
}

// Elements whose start tag closes an open sibling of the same name.
bool closes_sibling(GumboTag tag) {
  return among(tag, {GUMBO_TAG_P, GUMBO_TAG_LI, GUMBO_TAG_DD, GUMBO_TAG_DT, GUMBO_TAG_OPTION, GUMBO_TAG_TR,
                     GUMBO_TAG_TD, GUMBO_TAG_TH});
}

// Estimates, in one linear pass, the shape the tree builder will make of the
// document. Errs towards overestimating: that only costs layout.
class ShapeEstimate {
 public:
  bool within_bounds(std::string_view html) {
    html_scan::scan(html, [this](const Token& t) {
      if (t.kind == TokenKind::StartTag) start(t);
      else if (t.kind == TokenKind::EndTag) end(tag_of(t.name), t.name);
      return ok_;
    });
    return ok_;
  }

 private:
  void start(const Token& t) {
    GumboTag tag = tag_of(t.name);
    ++elements_;
    attributes_ += t.attributes;
    if (is_formatting(tag)) {
      ++formatting_;
    } else if (!is_void(tag) && !(t.self_closing && foreign_ > 0)) {
      close_implied(tag);
      open_.push_back(t.name);
      if (tag == GUMBO_TAG_SVG || tag == GUMBO_TAG_MATH) ++foreign_;
    }
    ok_ = elements_ <= kMaxHtmlElements && attributes_ <= kMaxHtmlAttributes &&
          t.attributes <= kMaxHtmlElementAttributes && formatting_ <= kMaxHtmlOpenFormatting &&
          open_.size() + formatting_ <= kMaxHtmlDepth;
  }

  // Only the open element on top is closed: the tree builder closes it too,
  // so the estimate never falls below the real depth.
  void close_implied(GumboTag tag) {
    auto top_is = [this](std::initializer_list<GumboTag> set) {
      return !open_.empty() && among(tag_of(open_.back()), set);
    };
    if ((tag == GUMBO_TAG_TR || tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) && top_is({GUMBO_TAG_TD, GUMBO_TAG_TH})) {
      pop_to(open_.size() - 1);
    }
    if (closes_sibling(tag) && top_is({tag})) pop_to(open_.size() - 1);
  }

  void end(GumboTag tag, std::string_view name) {
    if (is_formatting(tag)) {
      if (formatting_ > 0) --formatting_;
      return;
    }
    for (std::size_t i = open_.size(); i-- > 0;) {
      if (html_scan::same_name(open_[i], name)) return pop_to(i);
    }
  }

  void pop_to(std::size_t size) {
    while (open_.size() > size) {
      GumboTag popped = tag_of(open_.back());
      if (popped == GUMBO_TAG_SVG || popped == GUMBO_TAG_MATH) --foreign_;
      open_.pop_back();
    }
  }

  std::vector<std::string_view> open_;
  std::size_t elements_ = 0, attributes_ = 0, formatting_ = 0, foreign_ = 0;
  bool ok_ = true;
};

// Collects text with collapsed white space and explicit line breaks.
class TextSink {
 public:
  void text(std::string_view s) {
    for (char c : s) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        pending_space_ = !out_.empty() && out_.back() != '\n';
      } else {
        if (pending_space_) out_.push_back(' ');
        pending_space_ = false;
        out_.push_back(c);
      }
    }
  }
  void line_break() {
    pending_space_ = false;
    if (!out_.empty() && out_.back() != '\n') out_.push_back('\n');
  }
  void hard_break() {
    pending_space_ = false;
    out_.push_back('\n');
  }
  void open(GumboTag tag) {
    if (tag == GUMBO_TAG_BR) hard_break();
    if (is_block(tag)) line_break();
  }
  std::string finish() {
    while (!out_.empty() && (out_.back() == '\n' || out_.back() == ' ')) out_.pop_back();
    return std::move(out_);
  }

 private:
  std::string out_;
  bool pending_space_ = false;
};

// Iterative walk: deeply nested documents must not exhaust the stack.
void render(const GumboNode* root, TextSink& sink) {
  struct Frame {
    const GumboNode* node;
    unsigned next_child;
  };
  std::vector<Frame> stack{{root, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    const GumboNode* n = f.node;
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
      sink.text(n->v.text.text);
      stack.pop_back();
      continue;
    }
    if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_DOCUMENT) {
      stack.pop_back();
      continue;
    }
    const GumboVector& children = n->type == GUMBO_NODE_ELEMENT ? n->v.element.children : n->v.document.children;
    GumboTag tag = n->type == GUMBO_NODE_ELEMENT ? n->v.element.tag : GUMBO_TAG_UNKNOWN;
    if (f.next_child == 0) {
      if (is_hidden(tag)) {
        stack.pop_back();
        continue;
      }
      sink.open(tag);
    }
    if (f.next_child < children.length) {
      auto* child = static_cast<const GumboNode*>(children.data[f.next_child++]);
      stack.push_back({child, 0});
      continue;
    }
    if (is_block(tag)) sink.line_break();
    stack.pop_back();
  }
}

// "&name;" or "&#n;" at the start of `s` → its text and length; the common
// named references only, anything else stays as written.
std::pair<std::string, std::size_t> reference(std::string_view s) {
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", "\xC2\xA0"}};
  for (auto [name, value] : kNamed) {
    if (s.starts_with(name)) return {std::string(value), name.size()};
  }
  std::size_t semi = s.find(';');
  if (s.size() < 4 || s[1] != '#' || semi == std::string_view::npos || semi > 10) return {"&", 1};
  bool hex = s[2] == 'x' || s[2] == 'X';
  std::uint32_t code = 0;
  const char* first = s.data() + (hex ? 3 : 2);
  auto [ptr, ec] = std::from_chars(first, s.data() + semi, code, hex ? 16 : 10);
  if (ec != std::errc() || ptr != s.data() + semi || ptr == first) return {"&", 1};
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  char utf8[6];
  return {std::string(utf8, static_cast<std::size_t>(g_unichar_to_utf8(code, utf8))), semi + 1};
}

std::string decode_references(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != '&') {
      out.push_back(s[i++]);
      continue;
    }
    auto [text, used] = reference(s.substr(i));
    out += text;
    i += used;
  }
  return out;
}

// The rendering without a tree, for documents beyond the bounds: linear in
// the input whatever its shape.
std::string strip_tags(std::string_view html) {
  TextSink sink;
  std::string_view hidden;  // the open element whose contents are not shown
  html_scan::scan(html, [&](const Token& t) {
    GumboTag tag = t.kind == TokenKind::Text ? GUMBO_TAG_UNKNOWN : tag_of(t.name);
    if (t.kind == TokenKind::Text) {
      if (hidden.empty()) sink.text(decode_references(t.text));
    } else if (!hidden.empty()) {
      bool closes = (t.kind == TokenKind::EndTag && html_scan::same_name(t.name, hidden)) ||
                    (tag == GUMBO_TAG_BODY && html_scan::same_name(hidden, "head"));
      if (closes) hidden = {};
    } else if (t.kind == TokenKind::StartTag && is_hidden(tag)) {
      hidden = t.name;
    } else if (t.kind == TokenKind::StartTag) {
      sink.open(tag);
    } else if (is_block(tag)) {
      sink.line_break();
    }
    return true;
  });
  return sink.finish();
}

// Cuts at a character boundary so that a cut input stays valid UTF-8.
std::string_view bounded(std::string_view html) {
  if (html.size() <= kMaxHtmlBytes) return html;
  html = html.substr(0, kMaxHtmlBytes);
  while (!html.empty() && (static_cast<unsigned char>(html.back()) & 0xC0) == 0x80) html.remove_suffix(1);
  if (!html.empty() && static_cast<unsigned char>(html.back()) >= 0xC0) html.remove_suffix(1);
  return html;
}

}  // namespace

std::string html_to_text(std::string_view html) {
  html = bounded(html);
  if (!ShapeEstimate().within_bounds(html)) return strip_tags(html);
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // keeps memory bounded on hostile markup
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  TextSink sink;
  render(output->document, sink);
  gumbo_destroy_output(&options, output);
  return sink.finish();
}

}  // namespace vandorelle::providers
