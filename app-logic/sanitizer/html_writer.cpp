/*
 * Turns a parsed Gumbo tree into HTML text, taking over only what the policy functions accept. The
 * walk drives Writer: enter writes a start tag and sets its written flag, and leave writes an end
 * tag only where that flag is set, so tags stay paired when an element is dropped and its children
 * kept. Text and attribute values are escaped, CSS passes through filter_css and URL attributes
 * through urls::url_allowed. The output collects in one string, which run hands over at the end.
 */
#include "app-logic/sanitizer/html_writer.hpp"

#include "app-logic/sanitizer/css_filter.hpp"
#include "app-logic/sanitizer/sanitize_policy.hpp"
#include "app-logic/urls/urls.hpp"
#include "core/text.hpp"
#include "html/walk.hpp"

namespace vandorelle::app_logic::sanitizer {
namespace {

using core::text::ascii_lower;

// Escaping every "&" keeps text that looks like an entity as text: the four characters &lt; go out
// as &amp;lt; and read back the same. Quotes matter only inside an attribute value.
void append_escaped(std::string& out, std::string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#13;"; break;  // a raw CR would come back as LF
      case '\0': break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      case '\'': out += attribute ? "&#39;" : "'"; break;
      default: out.push_back(c);
    }
  }
}

// CSS goes out raw inside <style>; no "<" may remain, so "</style" can never
// be formed. "\3c " is the same character to CSS.
void append_style_text(std::string& out, std::string_view css) {
  for (char c : css) {
    if (c == '<') out += "\\3c ";
    else if (c != '\0') out.push_back(c);
  }
}

// Good for one run, since run moves the string out. depth_ counts the elements whose start tag is
// written and whose end tag is still to come.
class Writer final : public html::Visitor {
 public:
  std::string run(const GumboNode& root) {
    html::walk(root, *this);
    return std::move(out_);
  }

  html::Step enter(const GumboNode& node, std::size_t, unsigned& written) override {
    switch (node.type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
        append_escaped_text(out_, node.v.text.text);
        return html::Step::Skip;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
        return enter_element(node.v.element, written);
      default:  // comments, CDATA (only in foreign content), the document
        return html::Step::Skip;
    }
  }

  void leave(const GumboNode& node, unsigned written) override {
    if (written == 0) return;
    out_ += "</" + element_name(node.v.element) + ">";
    --depth_;
  }

 private:
  // `written` is set when the start tag was written.
  html::Step enter_element(const GumboElement& element, unsigned& written) {
    // SVG and MathML read their content by other rules than HTML: nothing in
    // them is kept.
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return html::Step::Skip;
    const std::string name = element_name(element);
    // Comes before the allow-list test, which would send the walk on into the children and put a
    // script's source into the output as text.
    if (element_dropped_whole(name)) return html::Step::Skip;
    // Enter with written still 0 drops the tags but keeps the children. With 256 elements open,
    // the next one is dropped this way and its text lands in the 256th.
    if (!element_allowed(name) || depth_ >= kMaxOutputDepth) return html::Step::Enter;
    write_start_tag(element, name);
    // A style element writes its own content and end tag: the walk would escape its text as HTML,
    // and a browser does not decode entities inside style. written and depth_ stay as they are.
    if (name == "style") {
      write_style_content(element);
      return html::Step::Skip;
    }
    if (element_is_void(name)) return html::Step::Skip;
    // Has to follow the start tag and precede the text, which the walk writes later.
    if (name == "pre") keep_leading_newline(element);
    ++depth_;
    written = 1;
    return html::Step::Enter;
  }

  void write_start_tag(const GumboElement& element, const std::string& name) {
    out_ += "<" + name;
    for (unsigned i = 0; i < element.attributes.length; ++i) {
      const auto& attribute = *static_cast<const GumboAttribute*>(element.attributes.data[i]);
      write_attribute(name, attribute);
    }
    // No list allows rel on this element, so the mail's own rel is already left out and the tag
    // carries just this one.
    if (name == "a") out_ += " rel=\"noopener noreferrer\"";
    out_ += ">";
  }

  void write_attribute(const std::string& element, const GumboAttribute& attribute) {
    const std::string_view key = attribute.name;
    // Gumbo names xlink:href plain href and keeps the prefix in the namespace, so the name alone
    // does not decide.
    if (attribute.attr_namespace != GUMBO_ATTR_NAMESPACE_NONE || !attribute_allowed(element, key)) return;
    const std::string_view value = attribute.value;
    // A refused URL costs the whole attribute, not just its value; the element stays.
    if (attribute_is_url(key) && !urls::url_allowed(value)) return;
    out_ += " ";
    out_ += key;
    out_ += "=\"";
    // Filtering comes before escaping: the filter has to read quotes as quotes, not as entities.
    append_escaped_attribute(out_, key == "style" ? filter_css(value) : std::string(value));
    out_ += "\"";
  }

  void write_style_content(const GumboElement& element) {
    // The text nodes are joined first, so a construct spread over two of them is judged as one.
    std::string css;
    for (unsigned i = 0; i < element.children.length; ++i) {
      const auto& child = *static_cast<const GumboNode*>(element.children.data[i]);
      if (child.type == GUMBO_NODE_TEXT || child.type == GUMBO_NODE_WHITESPACE) css += child.v.text.text;
    }
    append_style_text(out_, filter_css(css));
    out_ += "</style>";
  }

  // The parser drops one newline right after <pre>; write one more so that
  // a text starting with a newline keeps it.
  void keep_leading_newline(const GumboElement& element) {
    if (element.children.length == 0) return;
    const auto& first = *static_cast<const GumboNode*>(element.children.data[0]);
    const bool text = first.type == GUMBO_NODE_TEXT || first.type == GUMBO_NODE_WHITESPACE;
    // Without this, each pass of the sanitizer would eat one more leading newline and its output
    // would keep changing.
    if (text && first.v.text.text[0] == '\n') out_ += "\n";
  }

  std::string out_;
  std::size_t depth_ = 0;
};

}  // namespace

std::string element_name(const GumboElement& element) {
  // Gumbo has no name for a tag it does not know, so the name is cut from the source of the start
  // tag, FOO with attributes giving foo. The parsed text must therefore still be alive here.
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  // Without source text the name is empty, which the allow-list refuses.
  std::string name(piece.data == nullptr ? "" : std::string_view(piece.data, piece.length));
  for (char& c : name) c = ascii_lower(c);
  return name;
}

void append_escaped_text(std::string& out, std::string_view text) { append_escaped(out, text, false); }
void append_escaped_attribute(std::string& out, std::string_view value) { append_escaped(out, value, true); }

std::string write_clean_fragment(const GumboNode& root) { return Writer().run(root); }

}  // namespace vandorelle::app_logic::sanitizer
