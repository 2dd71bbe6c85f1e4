#pragma once
// Patch operations from one view tree to the next, as the page script applies
// them, in order. A path is the list of child indices from the mount element;
// each path is valid in the page as it stands when its operation runs.

#include <cstdint>
#include <string>
#include <vector>

#include "app/ui/node.hpp"

namespace vandorelle::ui {

using Path = std::vector<std::uint32_t>;

struct PatchOp {
  enum class Kind {
    SetText,          // path: the text node; value: its new text
    SetAttribute,     // path: the element; name, value
    RemoveAttribute,  // path: the element; name
    Insert,           // path: the parent; index: where; node
    Remove,           // path: the parent; index: which child
    Move,             // path: the parent; index: the child taken out; to: where it goes after that
    Replace,          // path: the node; node: its replacement
    ReplaceChildren,  // path: the element; node: the element whose children (sent as markup) replace its own
  };
  Kind kind{};
  Path path{};
  std::uint32_t index = 0;
  std::uint32_t to = 0;
  std::string name{};
  std::string value{};
  // Borrowed from the tree that the operations lead to; valid as long as it is.
  const Node* node = nullptr;
};

using Patch = std::vector<PatchOp>;

// The JSON array that the page script takes: one array per operation,
// beginning with a one-letter code ("t", "a", "r", "i", "d", "m", "x", "c").
std::string patch_to_json(const Patch& patch);

// A node as the page script builds it: a text as a JSON string, an element as
// [tag, [name, value, ...], [children...]].
void append_node_json(std::string& out, const Node& node);
void append_json_string(std::string& out, std::string_view text);

}  // namespace vandorelle::ui
