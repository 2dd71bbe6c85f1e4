/*
 * Parses a finished document with Gumbo and walks the whole tree, testing each element and its
 * attributes against the sanitiser's own allow lists, URL rule and CSS rule. The walk starts in
 * audit_sanitized, which hands elements to audit_element, and that in turn hands their attributes
 * to audit_attribute. All three append to one list of findings, and an empty list means that
 * nothing forbidden was found. As the policy functions are shared with the sanitiser, a change to
 * them moves both sides; the checks for handlers, foreign elements and comments are fixed here.
 */
#pragma once
// Re-parses a sanitised document as a browser would and lists everything in
// it that the sanitiser must never let through. Shared by the unit tests and
// the fuzz target.

#include <gumbo.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app-logic/sanitizer/css_filter.hpp"
#include "app-logic/sanitizer/html_writer.hpp"
#include "app-logic/sanitizer/sanitize_policy.hpp"
#include "app-logic/urls/urls.hpp"

namespace vandorelle::app_logic::testing {

// The parser adds these three to a document that lacks them, so they are accepted apart from the
// policy's element list.
inline bool structural(std::string_view name) { return name == "html" || name == "head" || name == "body"; }

inline void audit_attribute(const std::string& element, const GumboAttribute& a, std::vector<std::string>& found) {
  using namespace sanitizer;
  using namespace urls;
  const std::string name = a.name;
  const std::string value = a.value;
  // The exceptions hold only for the exact value: a link with rel="noopener" alone goes through
  // the ordinary allow list. They lift that one check, and the checks below still run.
  const bool meta_charset = element == "meta" && name == "charset" && value == "utf-8";
  const bool meta_policy = element == "meta" && ((name == "http-equiv" && value == "Content-Security-Policy") ||
                                                 (name == "content" && value == kDocumentPolicy));
  const bool link_rel = element == "a" && name == "rel" && value == "noopener noreferrer";
  if (!meta_charset && !meta_policy && !link_rel && !attribute_allowed(element, name)) found.push_back(element + "@" + name);
  // Tested apart from the allow list, so a handler name let into that list by mistake is still
  // reported. One attribute can therefore add several findings.
  if (name.starts_with("on")) found.push_back("handler " + name);
  if (attribute_is_url(name) && !url_allowed(value)) found.push_back("url " + value);
  if (name == "style" && css_forbidden(value)) found.push_back("css " + value);
}

inline void audit_element(const GumboNode& node, std::vector<std::string>& found) {
  using namespace sanitizer;
  using namespace urls;
  const GumboElement& e = node.v.element;
  // Catches SVG and MathML content, where an element may bear the same name as an allowed HTML
  // one.
  if (e.tag_namespace != GUMBO_NAMESPACE_HTML) found.push_back("foreign element");
  const std::string name = element_name(e);
  // A meta element passes only as a direct child of head; in the body it is reported unless the
  // element policy allows it.
  const bool meta_in_head = name == "meta" && node.parent != nullptr && node.parent->type == GUMBO_NODE_ELEMENT &&
                            node.parent->v.element.tag == GUMBO_TAG_HEAD;
  if (!element_allowed(name) && !structural(name) && !meta_in_head) found.push_back("element " + name);
  for (unsigned i = 0; i < e.attributes.length; ++i)
    audit_attribute(name, *static_cast<const GumboAttribute*>(e.attributes.data[i]), found);
  // The parser keeps the content of a style element as a single text node, so the first child is
  // all of it. An empty element has no child to read.
  if (name == "style" && e.children.length > 0) {
    const auto& text = *static_cast<const GumboNode*>(e.children.data[0]);
    if (css_forbidden(text.v.text.text)) found.push_back(std::string("css ") + text.v.text.text);
  }
}

// Every forbidden element, attribute, URL, CSS construct or comment found.
inline std::vector<std::string> audit_sanitized(std::string_view document) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, document.data(), document.size());
  std::vector<std::string> found;
  // An explicit stack replaces recursion, so deeply nested input cannot exhaust the call stack.
  // The last child is taken first, so findings are not in document order.
  std::vector<const GumboNode*> pending{output->document};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (node->type == GUMBO_NODE_COMMENT || node->type == GUMBO_NODE_CDATA) found.push_back("comment or CDATA");
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) audit_element(*node, found);
    const bool parent = node->type == GUMBO_NODE_DOCUMENT || node->type == GUMBO_NODE_ELEMENT ||
                        node->type == GUMBO_NODE_TEMPLATE;
    // Other node types hold text in the same union, so reading a child list from them would
    // misread memory.
    if (!parent) continue;
    const GumboVector& children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) pending.push_back(static_cast<const GumboNode*>(children.data[i]));
  }
  // The nodes belong to the parser's output and are freed only after the walk. The findings are
  // own copies of the text and stay valid.
  gumbo_destroy_output(&options, output);
  return found;
}

}  // namespace vandorelle::app_logic::testing
