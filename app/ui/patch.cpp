/*
 * Turns a patch into the JSON text that the page script runs. Each operation becomes one array
 * holding its letter, its path and then the operands its kind needs, all appended to a single
 * string that is passed down by reference. New nodes go out as nested arrays, while replaced child
 * lists go out as markup inside a JSON string. Nodes are read through borrowed pointers, so the
 * tree behind the patch must still exist during the call.
 */
#include "app/ui/patch.hpp"

#include <fmt/format.h>

#include "app/ui/html.hpp"

namespace vandorelle::ui {
namespace {

char op_code(PatchOp::Kind kind) {
  switch (kind) {
    case PatchOp::Kind::SetText: return 't';
    case PatchOp::Kind::SetAttribute: return 'a';
    case PatchOp::Kind::RemoveAttribute: return 'r';
    case PatchOp::Kind::Insert: return 'i';
    case PatchOp::Kind::Remove: return 'd';
    case PatchOp::Kind::Move: return 'm';
    case PatchOp::Kind::Replace: return 'x';
    case PatchOp::Kind::ReplaceChildren: return 'c';
  }
  // Reached only by a value outside the enumerators, since each kind returns above.
  return '?';
}

// An empty path gives "[]", which stands for the mount element itself.
void append_path(std::string& out, const Path& path) {
  out += '[';
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) out += ',';
    fmt::format_to(std::back_inserter(out), "{}", path[i]);
  }
  out += ']';
}

// Only the fields that a kind uses are written. Moving child 2 to 5 under path {0} gives
// ["m",[0],2,5]. Insert, Replace and ReplaceChildren dereference op.node, so it must be set for
// them.
void append_op(std::string& out, const PatchOp& op) {
  out += "[\"";
  out += op_code(op.kind);
  out += "\",";
  append_path(out, op.path);
  switch (op.kind) {
    case PatchOp::Kind::SetText:
      out += ',';
      append_json_string(out, op.value);
      break;
    case PatchOp::Kind::SetAttribute:
      out += ',';
      append_json_string(out, op.name);
      out += ',';
      append_json_string(out, op.value);
      break;
    case PatchOp::Kind::RemoveAttribute:
      out += ',';
      append_json_string(out, op.name);
      break;
    case PatchOp::Kind::Insert:
      fmt::format_to(std::back_inserter(out), ",{},", op.index);
      append_node_json(out, *op.node);
      break;
    case PatchOp::Kind::Remove: fmt::format_to(std::back_inserter(out), ",{}", op.index); break;
    case PatchOp::Kind::Move: fmt::format_to(std::back_inserter(out), ",{},{}", op.index, op.to); break;
    case PatchOp::Kind::Replace:
      out += ',';
      append_node_json(out, *op.node);
      break;
    case PatchOp::Kind::ReplaceChildren: {
      // As markup, which the page's parser builds far faster than it runs
      // one DOM call per node; the same markup as the page's first render.
      std::string markup;
      for (const Node& child : op.node->children()) append_html(markup, child);
      out += ',';
      append_json_string(out, markup);
      break;
    }
  }
  out += ']';
}

}  // namespace

// Texts in the tree are valid UTF-8 (the builders repair them), so only the
// JSON escapes are needed.
void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the
    // control-character test below; the cast lets them through unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20) {
      fmt::format_to(std::back_inserter(out), "\\u{:04x}", u);
    } else {
      out += c;
    }
  }
  out += '"';
}

// Recurses once per tree level. A paragraph of class "x" holding "hi" becomes
// ["p",["class","x"],["hi"]]; both inner arrays are written even when empty.
void append_node_json(std::string& out, const Node& node) {
  if (node.is_text()) {
    append_json_string(out, node.content());
    return;
  }
  out += '[';
  append_json_string(out, node.tag());
  out += ",[";
  bool first = true;
  for (const Attribute& a : node.attributes()) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, a.name);
    out += ',';
    append_json_string(out, a.value);
  }
  out += "],[";
  first = true;
  for (const Node& child : node.children()) {
    if (!first) out += ',';
    first = false;
    append_node_json(out, child);
  }
  out += "]]";
}

std::string patch_to_json(const Patch& patch) {
  std::string out = "[";
  for (std::size_t i = 0; i < patch.size(); ++i) {
    if (i > 0) out += ',';
    append_op(out, patch[i]);
  }
  out += ']';
  return out;
}

}  // namespace vandorelle::ui
