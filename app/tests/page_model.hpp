/*
 * Views, serialised markup and the node descriptions inside patches are all brought into one plain
 * tree type, so that trees from different sources can be compared with ==. Markup goes through a
 * small recursive reader, and patches edit a tree in place, one operation after another. Each path
 * is resolved against the tree as the earlier operations left it, so the order of operations
 * matters. Unexpected markup and unknown operation codes end in exceptions, which fail the calling
 * test.
 */
#pragma once
// A model of the page's DOM below the mount element, with the page script's
// patch semantics, for checking patches without a browser.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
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
    // The parameter is taken by value so that sorting works on a copy and the compared nodes stay
    // untouched. Children are compared in order, without sorting.
    auto sorted = [](auto attributes) {
      std::sort(attributes.begin(), attributes.end());
      return attributes;
    };
    return a.is_text == b.is_text && a.name == b.name && sorted(a.attributes) == sorted(b.attributes) &&
           a.children == b.children;
  }
};

// Copies the tree recursively; a text's content goes into name, where an element has its tag.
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

// A string stands for a text, an array for an element: tag, flat list of attribute names and
// values, children. For example ["p",["title","x"],["hi"]] gives a p with title "x" and one text
// child "hi".
inline ModelNode build(const nlohmann::json& spec) {
  if (spec.is_string()) return {true, spec.get<std::string>(), {}, {}};
  ModelNode m{false, spec[0].get<std::string>(), {}, {}};
  const auto& attrs = spec[1];
  // Names sit at even indexes with their values right after them. Writing the bound as i + 1 also
  // avoids an unsigned wrap when the list is empty.
  for (std::size_t i = 0; i + 1 < attrs.size(); i += 2) m.attributes.emplace_back(attrs[i], attrs[i + 1]);
  for (const auto& kid : spec[2]) m.children.push_back(build(kid));
  return m;
}

// Reads the markup that the page serialiser writes (html.hpp), as the
// page's parser would: escaped texts and attribute values, void elements, a
// text area's content as its value, a style element's text as it stands.
class MarkupReader {
 public:
  explicit MarkupReader(std::string_view markup) : in_(markup) {}

  // Reads siblings until the input ends or a closing tag starts. The closing tag is left unread,
  // because element() called this for its children and checks the tag's name itself.
  std::vector<ModelNode> nodes() {
    std::vector<ModelNode> out;
    while (at_ < in_.size() && !in_.substr(at_).starts_with("</")) {
      if (in_[at_] == '<') {
        out.push_back(element());
      } else {
        out.push_back({true, unescape(until("<")), {}, {}});
      }
    }
    return out;
  }

 private:
  // Returns the text before end and stops on end without consuming it, so callers follow up with
  // expect(). If end does not occur, npos is capped to the input size and the rest is returned.
  std::string_view until(std::string_view end) {
    const std::size_t stop = std::min(in_.find(end, at_), in_.size());
    const std::string_view part = in_.substr(at_, stop - at_);
    at_ = stop;
    return part;
  }
  void expect(std::string_view text) {
    if (!in_.substr(at_).starts_with(text)) throw std::runtime_error("markup: expected " + std::string(text));
    at_ += text.size();
  }
  // Decodes in a single pass, so the result of one entity is never decoded again: "&amp;lt;"
  // becomes "&lt;" and not "<".
  static std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      bool entity = false;
      for (auto [name, c] : {std::pair{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}}) {
        if (text.substr(i).starts_with(name)) {
          out += c;
          // One less than the entity's length, as the loop's own ++i adds the last step.
          i += std::string_view(name).size() - 1;
          entity = true;
          break;
        }
      }
      if (!entity) out += text[i];
    }
    return out;
  }
  // Reads one element from its "<" to the end of its closing tag, and recurses through nodes() for
  // ordinary content.
  ModelNode element() {
    expect("<");
    ModelNode m{false, std::string(until_any(" >")), {}, {}};
    // at() throws when the markup ends inside a tag, where operator[] would read past the end.
    while (in_.at(at_) == ' ') {
      ++at_;
      std::string name(until("="));
      expect("=\"");
      // The next quote must be the closing one, because the serialiser writes quotes inside values
      // as entities.
      m.attributes.emplace_back(std::move(name), unescape(until("\"")));
      expect("\"");
    }
    expect(">");
    // Void elements have neither content nor a closing tag, so the expect() for that tag below
    // must not be reached.
    if (is_void_element(m.name)) return m;
    if (m.name == "textarea") {
      std::string value = unescape(until("</"));
      // Mirrors the parser's rule for textareas: content "\n\nfirst" has the value "\nfirst".
      if (value.starts_with('\n')) value.erase(0, 1);
      // Stored as an attribute because views set a textarea's text through attr("value"), and the
      // two models have to compare equal.
      m.attributes.emplace_back("value", std::move(value));
    } else if (m.name == "style") {
      m.children.push_back({true, std::string(until("</")), {}, {}});
    } else {
      m.children = nodes();
    }
    expect("</" + m.name + ">");
    return m;
  }
  std::string_view until_any(std::string_view stops) {
    const std::size_t stop = std::min(in_.find_first_of(stops, at_), in_.size());
    const std::string_view part = in_.substr(at_, stop - at_);
    at_ = stop;
    return part;
  }

  std::string_view in_;
  std::size_t at_ = 0;
};

// Applies the JSON patch to the children of the mount element.
inline void apply_patch(std::vector<ModelNode>& roots, const std::string& json) {
  // The roots become the children of a temporary mount element, so an empty path addresses the
  // mount itself and changes to the top level need no special case. They are handed back after the
  // last operation.
  ModelNode mount{false, "div", {}, std::move(roots)};
  for (const auto& op : nlohmann::json::parse(json)) {
    ModelNode* node = &mount;
    // Each path entry is a child index, so [0,2] means the third child of the first root; at()
    // throws if a step leads nowhere.
    for (const auto& i : op[1]) node = &node->children.at(i.get<std::size_t>());
    const std::string code = op[0];
    auto& kids = node->children;
    if (code == "t") {
      node->name = op[2];
    } else if (code == "a") {
      // An attribute that exists keeps its place and gets the new value; otherwise it is appended.
      // Names thus stay unique within a node.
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
      // An index equal to the child count is allowed and appends.
      if (at > kids.size()) throw std::out_of_range("insert index");
      kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(at), build(op[3]));
    } else if (code == "d") {
      kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(op[2].get<std::size_t>()));
    } else if (code == "m") {
      // The node is taken out before it is put back, so the target index counts the remaining
      // siblings. Moving 0 to 2 in a, b, c leaves b, c and then gives b, c, a.
      ModelNode moved = std::move(kids.at(op[2].get<std::size_t>()));
      kids.erase(kids.begin() + op[2].get<std::ptrdiff_t>());
      const auto to = op[3].get<std::size_t>();
      if (to > kids.size()) throw std::out_of_range("move index");
      kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
    } else if (code == "x") {
      *node = build(op[2]);
    } else if (code == "c") {
      // Replaces the whole child list with nodes parsed from markup, unlike "i", which builds one
      // node from JSON.
      kids = MarkupReader(op[2].get<std::string>()).nodes();
    } else {
      throw std::runtime_error("unknown op " + code);
    }
  }
  roots = std::move(mount.children);
}

}  // namespace vandorelle::ui::testing
