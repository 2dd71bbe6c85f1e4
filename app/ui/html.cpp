/*
 * Writes view trees as HTML text and tells whether a tree would survive being parsed back.
 * append_html and append_children call each other down the tree, appending to one shared string,
 * and pick the escaping by context: text, attribute value or style content. The round-trip check
 * is a separate walk that writes nothing.
 */
#include "app/ui/html.hpp"

#include <algorithm>
#include <array>

namespace vandorelle::ui {
namespace {

// A quote is escaped only in attributes, where it would end the value: a"b becomes a&quot;b there
// and stays as it is in text.
void append_escaped(std::string& out, std::string_view text, bool attribute) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) {
          out += "&quot;";
        } else {
          out += c;
        }
        break;
      default: out += c;
    }
  }
}

// A style element's text is not decoded by the parser, so entities would
// corrupt it; "<" is written as its CSS escape so that no "</style" can end it.
void append_style_text(std::string& out, std::string_view css) {
  for (const char c : css) {
    if (c == '<') {
      // The trailing space ends the CSS escape; without it "<a" would become "\3ca" and read as a
      // single code point.
      out += "\\3c ";
    } else {
      out += c;
    }
  }
}

// The parser drops one line end right after these start tags.
bool drops_leading_newline(std::string_view tag) { return tag == "pre" || tag == "textarea" || tag == "listing"; }

void append_children(std::string& out, const Node& node) {
  if (node.tag() == "textarea") {
    // A text area's value is its content.
    const std::string* value = node.attribute("value");
    if (value != nullptr) {
      // The parser swallows the first line end, so a value of "\nab" is written with two to keep
      // its own.
      if (value->starts_with('\n')) out += '\n';
      append_escaped(out, *value, false);
    }
    return;
  }
  if (drops_leading_newline(node.tag()) && !node.children().empty() && node.children().front().is_text() &&
      node.children().front().content().starts_with('\n')) {
    out += '\n';
  }
  for (const Node& child : node.children()) append_html(out, child);
}

// A tag not listed makes the check answer false, even if its markup would parse back unchanged.
constexpr std::array<std::string_view, 13> kPlainTags = {"div", "span", "button", "a",      "input", "label", "br",
                                                         "img", "b",    "i",      "strong", "em",    "small"};

struct Nesting {
  bool in_button = false;
  bool in_link = false;
};

// Nesting is passed by value, so a button affects its descendants but not its siblings. A button
// inside a span inside a button is still refused.
bool round_trips(const Node& node, Nesting nesting) {
  if (node.is_text()) return true;
  const std::string& tag = node.tag();
  if (std::ranges::find(kPlainTags, tag) == kPlainTags.end()) return false;
  if ((tag == "button" && nesting.in_button) || (tag == "a" && nesting.in_link)) return false;
  // Set after the test above, or every button would refuse itself.
  nesting.in_button |= tag == "button";
  nesting.in_link |= tag == "a";
  return std::ranges::all_of(node.children(), [&](const Node& child) { return round_trips(child, nesting); });
}

}  // namespace

bool children_round_trip(const Node& node) {
  // Starts from the node's own tag, since its children already sit inside it; its ancestors are
  // not considered.
  const Nesting nesting{node.tag() == "button", node.tag() == "a"};
  return std::ranges::all_of(node.children(), [&](const Node& child) { return round_trips(child, nesting); });
}

std::string escape_text(std::string_view text) {
  std::string out;
  append_escaped(out, text, false);
  return out;
}

std::string escape_attribute(std::string_view value) {
  std::string out;
  append_escaped(out, value, true);
  return out;
}

void append_html(std::string& out, const Node& node) {
  if (node.is_text()) {
    append_escaped(out, node.content(), false);
    return;
  }
  out += '<';
  out += node.tag();
  for (const Attribute& a : node.attributes()) {
    // Written as content by append_children instead.
    if (a.name == "value" && node.tag() == "textarea") continue;
    out += ' ';
    out += a.name;
    out += "=\"";
    append_escaped(out, a.value, true);
    out += '"';
  }
  out += '>';
  if (is_void_element(node.tag())) return;
  if (node.tag() == "style") {
    for (const Node& child : node.children()) {
      // Children of a style element that are not text are left out.
      if (child.is_text()) append_style_text(out, child.content());
    }
  } else {
    append_children(out, node);
  }
  out += "</";
  out += node.tag();
  out += '>';
}

std::string to_html(const std::vector<Node>& nodes) {
  std::string out;
  for (const Node& node : nodes) append_html(out, node);
  return out;
}

}  // namespace vandorelle::ui
