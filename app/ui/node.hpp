#pragma once
// The typed view tree that views build and the runtime diffs. A node is an
// element (tag, attributes, optional key, children) or a text. Text and
// attribute values are kept as plain text; they become markup in exactly one
// place (html.hpp) and reach the page otherwise only as DOM operations.
//
// Builders normalise as they go, so that the tree always matches what the
// browser's HTML parser makes of its serialised form: adjacent texts are
// merged, empty texts dropped, line ends and invalid UTF-8 repaired.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandorelle::ui {

struct Attribute {
  std::string name;
  std::string value;
  friend bool operator==(const Attribute&, const Attribute&) = default;
};

// Event types that the page delegates; a binding is the data attribute
// "data-on-<type>" naming an action, with the element's "data-arg".
enum class EventType { Click, Input, Change, KeyDown, Blur, Focus, ContextMenu };

std::string_view event_type_name(EventType type);

class Node {
 public:
  // An element with this tag. Tags are code constants; one that is malformed
  // or can carry script or navigation becomes a "span".
  static Node element(std::string_view tag);
  static Node text_node(std::string_view text);

  // A handle standing for `node`, which is shared and never copied: a memo
  // (memo.hpp) hands the same subtree to render after render, and the diff
  // passes over two handles of one subtree without looking inside.
  static Node shared(std::shared_ptr<const Node> node);
  // The subtree as a shared one: the very one a handle stands for, else the
  // node moved into a new one.
  std::shared_ptr<const Node> into_shared() &&;
  // Whether both stand for one shared subtree.
  bool shares_with(const Node& other) const { return shared_ != nullptr && shared_ == other.shared_; }

  // Readers look through a handle to the subtree it stands for.
  bool is_text() const { return self().is_text_; }
  const std::string& tag() const { return self().tag_; }
  // The text of a text node.
  const std::string& content() const { return self().tag_; }
  const std::optional<std::string>& key() const { return self().key_; }
  const std::vector<Attribute>& attributes() const { return self().attributes_; }
  const std::vector<Node>& children() const { return self().children_; }
  const std::string* attribute(std::string_view name) const;

  // Builders chain on temporaries without copies: el("div").cls("x").child(...).
  // `n = std::move(n).cls("x")` is safe too: assignment checks for itself.
  Node&& attr(std::string_view name, std::string_view value) &&;
  Node&& cls(std::string_view classes) && { return std::move(*this).attr("class", classes); }
  Node&& id(std::string_view id) && { return std::move(*this).attr("id", id); }
  Node&& style(std::string_view css) && { return std::move(*this).attr("style", css); }
  // A boolean attribute ("disabled", "checked", "selected", ...), present when on.
  Node&& flag(std::string_view name, bool on = true) &&;
  Node&& key(std::string_view key) &&;
  Node&& child(Node node) &&;
  Node&& children(std::vector<Node> nodes) &&;
  Node&& text(std::string_view text) && { return std::move(*this).child(Node::text_node(text)); }
  // Event binding: the page reports events of this type on this element as
  // (action, the element's "data-arg", value).
  Node&& on(EventType type, std::string_view action) &&;
  Node&& arg(std::string_view argument) && { return std::move(*this).attr("data-arg", argument); }
  Node&& on_click(std::string_view action) && { return std::move(*this).on(EventType::Click, action); }
  Node&& on_input(std::string_view action) && { return std::move(*this).on(EventType::Input, action); }
  Node&& on_change(std::string_view action) && { return std::move(*this).on(EventType::Change, action); }
  // A click inside this element goes no further up than it (a dialog's panel
  // over its backdrop).
  Node&& stop_click() && { return std::move(*this).attr("data-stop-click", ""); }
  // Asks for keyboard focus when the element is inserted into the page.
  Node&& focus_on_mount() && { return std::move(*this).attr("data-autofocus", ""); }

  // Same for a node kept in a variable.
  void append(Node node);
  void set_attribute(std::string_view name, std::string_view value);

  // Gives back the spare room builders reserve in attribute and child lists,
  // through the subtree but not into shared ones: for a subtree that is kept
  // (a memo keeps thousands of list rows).
  void compact();

  friend bool operator==(const Node& a, const Node& b);

  Node(const Node&) = default;
  Node(Node&&) noexcept = default;
  Node& operator=(const Node&) = default;
  Node& operator=(Node&& other) noexcept;
  ~Node() = default;

 private:
  Node() = default;
  const Node& self() const { return shared_ ? *shared_ : *this; }
  // Builders on a handle work on a copy of its subtree, which the handle gives up.
  void unshare();

  std::shared_ptr<const Node> shared_;
  bool is_text_ = false;
  std::string tag_;  // the tag, or the text of a text node
  std::optional<std::string> key_;
  std::vector<Attribute> attributes_;
  std::vector<Node> children_;
};

inline Node el(std::string_view tag) { return Node::element(tag); }
inline Node txt(std::string_view text) { return Node::text_node(text); }

// Text as the page's parser would keep it: valid UTF-8, "\n" line ends, no NUL.
std::string normalize_text(std::string_view text);

// Elements whose start tag is the whole element.
bool is_void_element(std::string_view tag);

}  // namespace vandorelle::ui
