/*
 * Visits the nodes below the root depth first, keeping the path on a heap stack so that deep trees
 * cannot exhaust the call stack. The root itself is neither entered nor left.
 */
#include "html/walk.hpp"

#include <vector>

namespace vandorelle::html {
namespace {

// v is a union, so callers must check has_children first; templates use the element member.
const GumboVector& children_of(const GumboNode& node) {
  return node.type == GUMBO_NODE_DOCUMENT ? node.v.document.children : node.v.element.children;
}

bool has_children(const GumboNode& node) {
  return node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE || node.type == GUMBO_NODE_DOCUMENT;
}

}  // namespace

bool walk(const GumboNode& root, Visitor& visitor) {
  struct Frame {
    const GumboNode* node;
    unsigned next_child;
    unsigned mark;
  };
  std::vector<Frame> stack{{&root, 0, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    const GumboVector& children = children_of(*top.node);
    if (top.next_child == children.length) {
      if (stack.size() > 1) visitor.leave(*top.node, top.mark);
      stack.pop_back();
      continue;
    }
    const auto& child = *static_cast<const GumboNode*>(children.data[top.next_child++]);
    unsigned mark = 0;
    // The root's children have depth 0.
    const Step step = visitor.enter(child, stack.size() - 1, mark);
    if (step == Step::Stop) return false;
    // Skipped and childless nodes get no leave call. top may dangle after the push.
    if (step == Step::Enter && has_children(child)) stack.push_back({&child, 0, mark});
  }
  return true;
}

}  // namespace vandorelle::html
