/*
 * Searches a drawn tree depth first, parents before children, and reads text and attributes from
 * what it finds. The predicates built here are passed to collect or find_all. Results are pointers
 * into the given nodes, which must outlive them.
 */
#pragma once
// Looking things up in a rendered view tree.

#include <functional>
#include <string>
#include <vector>

#include "app/ui/node.hpp"

namespace vandorelle::ui::testing {

// All text below `node`, concatenated.
inline std::string text_of(const Node& node) {
  if (node.is_text()) return node.content();
  std::string text;
  for (const Node& child : node.children()) text += text_of(child);
  return text;
}

// Text nodes are skipped before `match` runs, so a predicate sees elements only. A match does not
// end the descent, so nested matches are added too, and `out` keeps what it already held.
inline void collect(const Node& node, const std::function<bool(const Node&)>& match, std::vector<const Node*>& out) {
  if (node.is_text()) return;
  if (match(node)) out.push_back(&node);
  for (const Node& child : node.children()) collect(child, match, out);
}

inline std::vector<const Node*> find_all(const std::vector<Node>& roots, const std::function<bool(const Node&)>& match) {
  std::vector<const Node*> found;
  for (const Node& root : roots) collect(root, match, found);
  return found;
}

// Compares the whole attribute: "settings-tab" does not match "settings-tab primary".
inline std::function<bool(const Node&)> has_class(std::string cls) {
  return [cls](const Node& n) { return n.attribute("class") != nullptr && *n.attribute("class") == cls; };
}

inline std::function<bool(const Node&)> has_tag_text(std::string tag, std::string text) {
  return [tag, text](const Node& n) { return n.tag() == tag && text_of(n) == text; };
}

inline std::string attr(const Node* node, const char* name) {
  const std::string* value = node == nullptr ? nullptr : node->attribute(name);
  return value == nullptr ? "<none>" : *value;
}

}  // namespace vandorelle::ui::testing
