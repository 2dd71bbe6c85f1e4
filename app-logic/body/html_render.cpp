/*
 * Turns parsed HTML into text segments by walking the tree while one Renderer keeps the layout
 * state. TreeWalk passes text to it, opens an element on entry and closes it on leaving; the
 * pushed bits carry what must be undone between the two. Breaks are only noted when asked for and
 * written once text, a br or a preformatted newline follows, so adjacent elements share them.
 * render_html then chooses between a full result, a cut one and nothing.
 */
#include "app-logic/body/html_render.hpp"

#include <fmt/core.h>

#include <algorithm>

#include "app-logic/body/html_layout.hpp"
#include "app-logic/body/segment_writer.hpp"
#include "app-logic/body/utf8.hpp"
#include "html/parse.hpp"
#include "html/scan.hpp"
#include "html/walk.hpp"

namespace vandorelle::app_logic::body {

namespace {

using html::is_space;

// Counted in newlines: 2 ends the line and leaves one blank line, 1 only ends the line.
int breaks(Break b) { return b == Break::Paragraph ? 2 : b == Break::Line ? 1 : 0; }

const char* attribute(const GumboElement& e, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
  return a ? a->value : nullptr;
}

// Quotes and list items deeper than this add no indent: each line repeats
// every prefix, so unbounded nesting would make the text quadratic.
constexpr std::size_t kMaxPrefixes = 64;

// What opening an element pushed, undone when it closes.
enum Pushed : unsigned { kLink = 1, kPrefix = 2, kList = 4, kRow = 8, kPre = 16 };

class Renderer {
 public:
  void open(const GumboElement& e, unsigned& pushed);
  void close(const GumboElement& e, unsigned pushed);
  void text(std::string_view t) { pre_ > 0 ? preformatted(t) : flowing(t); }
  // Whether the segments hold all they may: the rest is not rendered.
  bool full() const { return out_.full(); }
  std::vector<Segment> finish();

 private:
  struct List {
    bool ordered;
    int next;
  };

  const LinkTarget& link() const { return links_.empty() ? none_ : links_.back(); }
  // The larger request wins and they do not add up: a closing p (2) followed by an opening div (1)
  // leaves 2 pending, one blank line.
  void request(int n) { pending_ = std::max(pending_, n); }
  void flowing(std::string_view t);
  void preformatted(std::string_view t);
  void word(std::string_view w);
  void start_content();
  void flush_breaks();
  void end_line();
  void append(std::string_view t, const LinkTarget& link) { out_.append(t, link); }
  void open_list_item();

  SegmentWriter out_;
  bool line_has_text_ = false;
  // False until the first text is written; breaks pending before that are discarded, so block
  // elements put no blank lines at the top.
  bool started_ = false;
  int pending_ = 0;
  // Empty lines written since the last line with text.
  std::size_t blank_run_ = 0;
  // A collapsed space still owed, written only when another word follows on the same line.
  bool space_ = false;
  bool space_linked_ = false;
  std::vector<LinkTarget> links_;
  std::vector<std::string> prefixes_;
  std::optional<std::string> marker_;
  std::vector<List> lists_;
  std::vector<int> cells_;
  int pre_ = 0;
  const LinkTarget none_;
};

void Renderer::open(const GumboElement& e, unsigned& pushed) {
  request(breaks(break_around(e.tag)));
  switch (e.tag) {
    case GUMBO_TAG_A:
      // An anchor without href pushes nothing, so its close must pop nothing; kLink tells the two
      // cases apart.
      if (const char* href = attribute(e, "href")) links_.emplace_back(utf8::make_valid(href)), pushed |= kLink;
      break;
    case GUMBO_TAG_BR:
      // Breaks noted earlier belong before this one. After that each br ends a line of its own, so
      // "a<br><br>b" has one blank line between a and b.
      flush_breaks();
      end_line();
      break;
    case GUMBO_TAG_IMG:
      if (const char* alt = attribute(e, "alt")) flowing(utf8::make_valid(alt));
      break;
    case GUMBO_TAG_BLOCKQUOTE:
      if (prefixes_.size() < kMaxPrefixes) prefixes_.emplace_back("> "), pushed |= kPrefix;
      break;
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
      // Only an outermost list asks for a blank line around it; a nested one keeps to the single
      // break of its tag.
      if (lists_.empty()) request(2);
      lists_.push_back({e.tag == GUMBO_TAG_OL, 1}), pushed |= kList;
      break;
    case GUMBO_TAG_LI:
      // Past the prefix cap an item gets no marker, and the number of its list does not advance.
      if (prefixes_.size() < kMaxPrefixes) open_list_item(), pushed |= kPrefix;
      break;
    case GUMBO_TAG_TR:
      cells_.push_back(0), pushed |= kRow;
      break;
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
      // The count is read before it is raised, so the first cell of a row owes no space and each
      // later one owes a single unlinked space.
      if (!cells_.empty() && cells_.back()++ > 0) space_ = true, space_linked_ = false;
      break;
    case GUMBO_TAG_PRE:
      ++pre_, pushed |= kPre;
      break;
    default:
      break;
  }
}

void Renderer::open_list_item() {
  const bool ordered = !lists_.empty() && lists_.back().ordered;
  marker_ = ordered ? fmt::format("{}. ", lists_.back().next++) : std::string("* ");
  // Further lines of the item are indented by the width of its marker: "10. " gives four spaces.
  prefixes_.push_back(std::string(marker_->size(), ' '));
}

void Renderer::close(const GumboElement& e, unsigned pushed) {
  if (pushed & kLink) links_.pop_back();
  // An item that closes without text must not leave its marker for the next line.
  if (pushed & kPrefix) prefixes_.pop_back(), marker_.reset();
  if (pushed & kList) {
    lists_.pop_back();
    if (lists_.empty()) request(2);
  }
  if (pushed & kRow) cells_.pop_back();
  if (pushed & kPre) --pre_;
  request(breaks(break_around(e.tag)));
}

void Renderer::flowing(std::string_view t) {
  for (std::size_t i = 0; i < t.size() && !full();) {
    if (is_space(t[i])) {
      // White space before the first word of a line is dropped; a run after a word becomes one
      // owed space.
      if (line_has_text_) space_ = true, space_linked_ = link().has_value();
      while (i < t.size() && is_space(t[i])) ++i;
      continue;
    }
    std::size_t end = i;
    while (end < t.size() && !is_space(t[end])) ++end;
    word(t.substr(i, end - i));
    i = end;
  }
}

void Renderer::word(std::string_view w) {
  start_content();
  // An owed space seen inside a link takes the link of the word that follows; otherwise it is
  // plain. In "see <a href=x>this</a>" it was read before the anchor opened, so it stays outside
  // the link.
  if (space_) append(" ", space_linked_ ? link() : none_);
  space_ = false;
  append(w, link());
}

void Renderer::preformatted(std::string_view t) {
  // Text between newlines keeps its spaces. "a\n\nb" gives a, an empty line without any prefix,
  // then b; a text ending in a newline comes round once more and stops at the break below.
  for (std::size_t i = 0; i <= t.size() && !full();) {
    const std::size_t nl = std::min(t.find('\n', i), t.size());
    if (nl > i) {
      start_content();
      append(t.substr(i, nl - i), link());
    }
    if (nl == t.size()) break;
    flush_breaks();
    end_line();
    i = nl + 1;
  }
}

// Before the first text of a line: pending line breaks, then the prefixes of
// the enclosing quotes and list items (the innermost item's marker once).
void Renderer::start_content() {
  // Must come first: it may end the current line, which decides whether a new prefix is due.
  flush_breaks();
  if (line_has_text_) return;
  std::string prefix;
  for (std::size_t i = 0; i < prefixes_.size(); ++i) {
    prefix += (i + 1 == prefixes_.size() && marker_) ? *marker_ : prefixes_[i];
  }
  marker_.reset();
  // A space owed from before a br, or by a cell after empty ones, must not follow the prefix.
  space_ = false;
  append(prefix, none_);
  line_has_text_ = true;
  started_ = true;
}

void Renderer::flush_breaks() {
  if (pending_ == 0) return;
  // One pending newline ends the current line and the rest are blank lines. Blank lines already
  // written by br count towards them, so "a<br><br><p>b" gets one blank line, not two.
  const auto blanks = static_cast<std::size_t>(pending_ - 1);
  pending_ = 0;
  if (!started_) return;
  if (line_has_text_) end_line();
  while (blank_run_ < blanks) end_line();
  space_ = false;
}

void Renderer::end_line() {
  blank_run_ = line_has_text_ ? 0 : blank_run_ + 1;
  append("\n", none_);
  line_has_text_ = false;
}

std::vector<Segment> Renderer::finish() {
  // Pending breaks stay unwritten, so closing elements add no blank lines at the end.
  if (line_has_text_) end_line();
  return out_.take();
}

// Whether the walk descends into an element at all.
bool shown(const GumboNode& node) {
  // Comments fail the first test, and svg and math elements the namespace test, so the text inside
  // those is skipped with them.
  return node.type == GUMBO_NODE_ELEMENT && node.v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
         !hidden_element(node.v.element.tag);
}

class TreeWalk final : public html::Visitor {
 public:
  TreeWalk(Renderer& renderer, std::size_t max_nodes, std::size_t max_depth)
      : renderer_(renderer), max_nodes_(max_nodes), max_depth_(max_depth) {}

  html::Step enter(const GumboNode& child, std::size_t depth, unsigned& pushed) override {
    if (++nodes_ > max_nodes_ || renderer_.full()) return html::Step::Stop;
    if (child.type == GUMBO_NODE_TEXT || child.type == GUMBO_NODE_WHITESPACE || child.type == GUMBO_NODE_CDATA) {
      // The parser turns a numeric reference beyond Unicode's range into
      // bytes that are not UTF-8; what reaches the page must be.
      renderer_.text(utf8::make_valid(child.v.text.text));
      return html::Step::Skip;
    }
    if (!shown(child)) return html::Step::Skip;
    // Stop rather than Skip: a tree that is too deep yields no result at all, not a text with a
    // part silently missing.
    if (depth >= max_depth_) return html::Step::Stop;
    renderer_.open(child.v.element, pushed);
    return html::Step::Enter;
  }

  // Reading v.element relies on this being called only for nodes that enter answered with Enter,
  // which are elements.
  void leave(const GumboNode& node, unsigned pushed) override { renderer_.close(node.v.element, pushed); }

 private:
  Renderer& renderer_;
  // Starts at one, so a limit of 3 lets two nodes through enter and stops at the third.
  std::size_t nodes_ = 1;
  std::size_t max_nodes_;
  std::size_t max_depth_;
};

}  // namespace

std::optional<std::vector<Segment>> render_html(std::string_view html, bool& cut, std::size_t max_nodes,
                                                std::size_t max_depth) {
  cut = false;
  html::Parse parse;
  const GumboNode* document = parse.run(html);
  if (document == nullptr) return std::nullopt;
  Renderer renderer;
  TreeWalk walk(renderer, max_nodes, max_depth);
  // A walk stopped by full output still has a result to return; one stopped by the node or depth
  // bound does not.
  if (!html::walk(*document, walk) && !renderer.full()) return std::nullopt;
  cut = renderer.full();
  return renderer.finish();
}

}  // namespace vandorelle::app_logic::body
