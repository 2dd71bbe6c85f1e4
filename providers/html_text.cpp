/*
 * Renders HTML as plain text in one of two ways that write to the same TextSink. Input within the
 * bounds is parsed into a tree, which TextRender walks; input beyond them, or without a root after
 * parsing, goes through strip_tags, which works from the token stream. Both report only text,
 * opened elements and breaks, and the sink alone decides which spaces and line ends are written.
 * finish comes last, as it moves the text out of the sink.
 */
#include "providers/html_text.hpp"

#include <gumbo.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "html/bounds.hpp"
#include "html/entities.hpp"
#include "html/parse.hpp"
#include "html/scan.hpp"
#include "html/walk.hpp"

namespace vandorelle::providers {
namespace {

using html::Token;
using html::TokenKind;

bool among(GumboTag tag, std::initializer_list<GumboTag> set) { return std::ranges::find(set, tag) != set.end(); }

bool is_hidden(GumboTag tag) {
  return among(tag, {GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_HEAD, GUMBO_TAG_TEMPLATE, GUMBO_TAG_NOSCRIPT,
                     GUMBO_TAG_TITLE});
}

// BR is not listed because TextSink::open gives it a hard break of its own.
bool is_block(GumboTag tag) {
  return among(tag, {GUMBO_TAG_P, GUMBO_TAG_DIV, GUMBO_TAG_TR, GUMBO_TAG_LI, GUMBO_TAG_UL, GUMBO_TAG_OL,
                     GUMBO_TAG_TABLE, GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5,
                     GUMBO_TAG_H6, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_PRE, GUMBO_TAG_HR, GUMBO_TAG_SECTION,
                     GUMBO_TAG_ARTICLE, GUMBO_TAG_HEADER, GUMBO_TAG_FOOTER, GUMBO_TAG_BODY});
}

// Collects text with collapsed white space and explicit line breaks.
class TextSink {
 public:
  void text(std::string_view s) {
    for (char c : s) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        // The space is only noted here and written once another character follows, even in a later
        // call, so "a " and " b" give "a b". At the start of the text or of a line it is dropped.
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
    // Does nothing on a fresh line, so nested blocks opening or closing together give one line
    // end.
    if (!out_.empty() && out_.back() != '\n') out_.push_back('\n');
  }
  void hard_break() {
    pending_space_ = false;
    // Always adds a line end, so "a<br><br>b" keeps its blank line.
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

class TextRender final : public html::Visitor {
 public:
  explicit TextRender(TextSink& sink) : sink_(sink) {}

  html::Step enter(const GumboNode& n, std::size_t, unsigned&) override {
    if (n.type == GUMBO_NODE_TEXT || n.type == GUMBO_NODE_WHITESPACE || n.type == GUMBO_NODE_CDATA) {
      sink_.text(n.v.text.text);
      return html::Step::Skip;
    }
    // Skip leaves out the whole subtree, so the walk has to start at an element: a document node
    // would yield no text.
    if (n.type != GUMBO_NODE_ELEMENT || is_hidden(n.v.element.tag)) return html::Step::Skip;
    sink_.open(n.v.element.tag);
    return html::Step::Enter;
  }

  void leave(const GumboNode& n, unsigned) override {
    // Reads the element tag without checking the node type, so it must only be called for nodes
    // that enter let through.
    if (is_block(n.v.element.tag)) sink_.line_break();
  }

 private:
  TextSink& sink_;
};

// The rendering without a tree, for documents beyond the bounds: linear in
// the input whatever its shape.
std::string strip_tags(std::string_view html) {
  TextSink sink;
  std::string_view hidden;  // the open element whose contents are not shown
  html::scan(html, [&](const Token& t) {
    const bool text = t.kind == TokenKind::Text || t.kind == TokenKind::RawText;
    GumboTag tag = t.tag;
    if (text) {
      // The tokens carry raw characters, so references are decoded here; in the tree Gumbo has
      // already done so.
      if (hidden.empty()) sink.text(html::decode_references(t.text));
    } else if (!hidden.empty()) {
      bool closes = (t.kind == TokenKind::EndTag && html::ascii_iequals(t.name, hidden)) ||
                    (tag == GUMBO_TAG_BODY && html::ascii_iequals(hidden, "head"));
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
  // The loop above removed the trailing continuation bytes, and this removes their lead byte. A
  // cut after E2 82 of the three-byte E2 82 AC drops both; a complete multi-byte character at the
  // very end is dropped as well.
  if (!html.empty() && static_cast<unsigned char>(html.back()) >= 0xC0) html.remove_suffix(1);
  return html;
}

}  // namespace

std::string html_to_text(std::string_view html) {
  html = bounded(html);
  // Checked before parsing, so that the tree builder never gets a document beyond the bounds.
  if (!html::fit(html).within) return strip_tags(html);
  html::Parse parse;
  const GumboNode* root = parse.run(html);
  if (root == nullptr) return strip_tags(html);
  TextSink sink;
  TextRender render(sink);
  html::walk(*root, render);
  return sink.finish();
}

}  // namespace vandorelle::providers
