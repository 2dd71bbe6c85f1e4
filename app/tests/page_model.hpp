#pragma once
// A model of the page's DOM below the mount element, with the page script's
// patch semantics, for checking patches without a browser.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ui/node.hpp"

namespace vandorelle::ui::testing {

struct ModelNode {
  bool is_text = false;
  std::string name;  // tag, or the text
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<ModelNode> children;
  // Attribute order carries no meaning in the page.
  friend bool operator==(const ModelNode& a, const ModelNode& b) {
    auto sorted = [](auto attributes) {
      std::sort(attributes.begin(), attributes.end());
      return attributes;
    };
    return a.is_text == b.is_text && a.name == b.name && sorted(a.attributes) == sorted(b.attributes) &&
           a.children == b.children;
  }
};

inline ModelNode model_of(const Node& node) {
  ModelNode m{node.is_text(), node.is_text() ? node.content() : node.tag(), {}, {}};
  for (const auto& a : node.attributes()) m.attributes.emplace_back(a.name, a.value);
  for (const auto& c : node.children()) m.children.push_back(model_of(c));
  return m;
}

inline std::vector<ModelNode> model_of(const std::vector<Node>& nodes) {
  std::vector<ModelNode> out;
  for (const auto& n : nodes) out.push_back(model_of(n));
  return out;
}

inline ModelNode build(const nlohmann::json& spec) {
  if (spec.is_string()) return {true, spec.get<std::string>(), {}, {}};
  ModelNode m{false, spec[0].get<std::string>(), {}, {}};
  const auto& attrs = spec[1];
  for (std::size_t i = 0; i + 1 < attrs.size(); i += 2) m.attributes.emplace_back(attrs[i], attrs[i + 1]);
  for (const auto& kid : spec[2]) m.children.push_back(build(kid));
  return m;
}

// Applies the JSON patch to the children of the mount element.
inline void apply_patch(std::vector<ModelNode>& roots, const std::string& json) {
  ModelNode mount{false, "div", {}, std::move(roots)};
  for (const auto& op : nlohmann::json::parse(json)) {
    ModelNode* node = &mount;
    for (const auto& i : op[1]) node = &node->children.at(i.get<std::size_t>());
    const std::string code = op[0];
    auto& kids = node->children;
    if (code == "t") {
      node->name = op[2];
    } else if (code == "a") {
      auto it = std::find_if(node->attributes.begin(), node->attributes.end(), [&](auto& a) { return a.first == op[2]; });
      if (it != node->attributes.end()) {
        it->second = op[3];
      } else {
        node->attributes.emplace_back(op[2], op[3]);
      }
    } else if (code == "r") {
      std::erase_if(node->attributes, [&](auto& a) { return a.first == op[2]; });
    } else if (code == "i") {
      const auto at = op[2].get<std::size_t>();
      if (at > kids.size()) throw std::out_of_range("insert index");
      kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(at), build(op[3]));
    } else if (code == "d") {
      kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(op[2].get<std::size_t>()));
    } else if (code == "m") {
      ModelNode moved = std::move(kids.at(op[2].get<std::size_t>()));
      kids.erase(kids.begin() + op[2].get<std::ptrdiff_t>());
      const auto to = op[3].get<std::size_t>();
      if (to > kids.size()) throw std::out_of_range("move index");
      kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
    } else if (code == "x") {
      *node = build(op[2]);
    } else {
      throw std::runtime_error("unknown op " + code);
    }
  }
  roots = std::move(mount.children);
}

}  // namespace vandorelle::ui::testing
