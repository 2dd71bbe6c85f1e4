/*
 * Turns a stream of HTML tokens into display segments without building a tree. strip_tags feeds
 * the tokens to one Stripper, which tracks the current link and a pending space and hands words
 * and line breaks to its SegmentWriter. White space is held back until the next word arrives, so
 * runs collapse to one space and none is written at the start of a line. The scan stops early once
 * the byte limit or the writer's own bound is reached.
 */
#include "app-logic/body/html_strip.hpp"

#include "app-logic/body/html_layout.hpp"
#include "app-logic/body/segment_writer.hpp"
#include "app-logic/body/utf8.hpp"
#include "html/entities.hpp"
#include "html/scan.hpp"

namespace vandorelle::app_logic::body {

namespace {

using html::is_space;

class Stripper {
 public:
  explicit Stripper(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // False once the text is full.
  bool take(const html::Token& t) {
    switch (t.kind) {
      case html::TokenKind::Text:
        // References are decoded before the UTF-8 repair, so that the bytes they produce are
        // checked too.
        text(utf8::make_valid(html::decode_references(t.text)));
        break;
      case html::TokenKind::RawText:
        break;
      case html::TokenKind::StartTag:
        if (t.tag == GUMBO_TAG_A) link_ = href(t);
        boundary(t.tag);
        break;
      case html::TokenKind::EndTag:
        if (t.tag == GUMBO_TAG_A) link_.reset();
        boundary(t.tag);
        break;
    }
    return bytes_ < max_bytes_ && !out_.full();
  }

  std::vector<Segment> take_segments() { return out_.take(); }

 private:
  static LinkTarget href(const html::Token& t) {
    const auto value = html::attribute(t, "href");
    if (!value) return std::nullopt;
    return utf8::make_valid(html::decode_references(*value));
  }

  void text(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (is_space(text[i])) {
        // Only the first blank of a run picks the link: in "one <a href=u>two</a>" the space is
        // read before the tag, so it stays outside the link.
        if (!space_) space_link_ = link_;
        space_ = true;
        continue;
      }
      // A space goes with the link it was written in.
      if (space_ && last_ != '\0' && last_ != '\n') append(" ", space_link_);
      space_ = false;
      std::size_t end = i;
      while (end < text.size() && !is_space(text[end])) ++end;
      append(text.substr(i, end - i), link_);
      i = end - 1;
    }
  }

  void boundary(GumboTag tag) {
    const Break b = break_around(tag);
    if (tag == GUMBO_TAG_BR || b != Break::None) append("\n", std::nullopt);
    if (b == Break::Paragraph) append("\n", std::nullopt);
    // A cell queues a space so that the words of neighbouring cells do not run together; a tag
    // that also breaks the line drops it again below.
    if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) space_ = true, space_link_.reset();
    if (b != Break::None) space_ = false;
  }

  void append(std::string_view text, const LinkTarget& link) {
    if (!out_.append(text, link)) return;
    bytes_ += text.size();
    last_ = text.back();
  }

  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  SegmentWriter out_;
  LinkTarget link_;
  LinkTarget space_link_;
  bool space_ = false;
  char last_ = '\0';
};

}  // namespace

std::vector<Segment> strip_tags(std::string_view html, std::size_t max_bytes, bool& cut) {
  Stripper stripper(max_bytes);
  cut = false;
  html::scan(html, [&](const html::Token& t) {
    if (stripper.take(t)) return true;
    cut = true;
    return false;
  });
  return stripper.take_segments();
}

}  // namespace vandorelle::app_logic::body
