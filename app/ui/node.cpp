#include "app/ui/node.hpp"

#include <algorithm>
#include <array>

#include <glib.h>


namespace vandorelle::ui {
namespace {

// Tags that would run code, load content or change how the page is parsed.
constexpr std::array<std::string_view, 20> kRefusedTags = {
    "script", "iframe", "frame", "frameset", "object", "embed", "applet", "base", "meta", "link",
    "template", "noscript", "noembed", "noframes", "xmp", "plaintext", "portal", "html", "head", "body"};

constexpr bool is_name_char(char c, bool first) {
  // Lower case only: the page's parser lower-cases names, and the tree must
  // compare equal to what it builds.
  if (c >= 'a' && c <= 'z') return true;
  return !first && ((c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':');
}

// One look-up per character: names are checked on every element and attribute built.
constexpr auto kNameChars = [] {
  std::array<bool, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c) table[c] = is_name_char(static_cast<char>(c), false);
  return table;
}();

bool is_valid_name(std::string_view name) {
  if (name.empty() || !is_name_char(name.front(), true)) return false;
  return std::ranges::all_of(name.substr(1), [](char c) { return kNameChars[static_cast<unsigned char>(c)]; });
}

// A plain scan: views build thousands of elements per render, and comparing
// a few lengths is cheaper than hashing each tag.
bool is_safe_tag(std::string_view tag) {
  return is_valid_name(tag) && std::ranges::find(kRefusedTags, tag) == kRefusedTags.end();
}

// Inline handlers ("onclick") are never written: events go through bindings.
bool is_safe_attribute(std::string_view name) {
  if (!is_valid_name(name)) return false;
  return !name.starts_with("on");
}

// "data-on-" and the event type's name, spelled out so that binding an event
// builds no name.
std::string_view binding_attribute(EventType type) {
  switch (type) {
    case EventType::Click: return "data-on-click";
    case EventType::Input: return "data-on-input";
    case EventType::Change: return "data-on-change";
    case EventType::KeyDown: return "data-on-keydown";
    case EventType::Blur: return "data-on-blur";
    case EventType::Focus: return "data-on-focus";
    case EventType::ContextMenu: return "data-on-contextmenu";
  }
  return "data-on-click";
}

constexpr std::string_view kBindingPrefix = "data-on-";

// Nearly every text is clean already: plain ASCII without CR or NUL needs no
// further look, other text only a UTF-8 check. Whole-string passes (memchr,
// an OR over the bytes) rather than a test and branch per byte.
bool is_clean(std::string_view text) {
  if (text.find('\r') != std::string_view::npos || text.find('\0') != std::string_view::npos) return false;
  unsigned char high = 0;
  for (const char c : text) high |= static_cast<unsigned char>(c);
  return high < 0x80 || g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace

std::string_view event_type_name(EventType type) {
  return binding_attribute(type).substr(kBindingPrefix.size());
}

std::string normalize_text(std::string_view text) {
  if (is_clean(text)) return std::string(text);
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string in(valid);
  g_free(valid);
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '\r') {
      out.push_back('\n');
      if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
    } else if (c == '\0') {
      out.append("\xEF\xBF\xBD");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool is_void_element(std::string_view tag) {
  constexpr std::array<std::string_view, 9> kVoid = {"area", "br", "col", "hr", "img", "input", "source", "track", "wbr"};
  return std::ranges::find(kVoid, tag) != kVoid.end();
}

Node& Node::operator=(Node&& other) noexcept {
  if (this != &other) {
    shared_ = std::move(other.shared_);
    is_text_ = other.is_text_;
    tag_ = std::move(other.tag_);
    key_ = std::move(other.key_);
    attributes_ = std::move(other.attributes_);
    children_ = std::move(other.children_);
  }
  return *this;
}

bool operator==(const Node& a, const Node& b) {
  const Node& x = a.self();
  const Node& y = b.self();
  if (&x == &y) return true;
  return x.is_text_ == y.is_text_ && x.tag_ == y.tag_ && x.key_ == y.key_ && x.attributes_ == y.attributes_ &&
         x.children_ == y.children_;
}

Node Node::shared(std::shared_ptr<const Node> node) {
  Node handle;
  // A handle of a handle stands for the subtree itself.
  handle.shared_ = node->shared_ ? node->shared_ : std::move(node);
  return handle;
}

std::shared_ptr<const Node> Node::into_shared() && {
  if (shared_) return std::move(shared_);
  return std::make_shared<const Node>(std::move(*this));
}

void Node::unshare() {
  if (!shared_) return;
  const std::shared_ptr<const Node> target = std::move(shared_);
  *this = Node(*target);
}

Node Node::element(std::string_view tag) {
  Node node;
  node.tag_ = is_safe_tag(tag) ? tag : std::string_view("span");
  return node;
}

Node Node::text_node(std::string_view text) {
  Node node;
  node.is_text_ = true;
  node.tag_ = normalize_text(text);
  return node;
}

const std::string* Node::attribute(std::string_view name) const {
  for (const auto& a : self().attributes_) {
    if (a.name == name) return &a.value;
  }
  return nullptr;
}

void Node::set_attribute(std::string_view name, std::string_view value) {
  unshare();
  if (is_text_ || !is_safe_attribute(name)) return;
  for (auto& a : attributes_) {
    if (a.name == name) {
      a.value = normalize_text(value);
      return;
    }
  }
  if (attributes_.empty()) attributes_.reserve(4);  // most elements carry a few
  attributes_.push_back({std::string(name), normalize_text(value)});
}

void Node::append(Node node) {
  unshare();
  if (is_text_ || is_void_element(tag_)) return;
  // Texts are kept as themselves, so that neighbouring ones merge.
  if (node.shared_ && node.shared_->is_text_) node.unshare();
  if (node.is_text_) {
    if (node.tag_.empty()) return;
    if (!children_.empty() && children_.back().is_text_) {
      children_.back().tag_ += node.tag_;
      return;
    }
  }
  if (children_.empty()) children_.reserve(2);
  children_.push_back(std::move(node));
}

void Node::compact() {
  if (shared_) return;
  attributes_.shrink_to_fit();
  children_.shrink_to_fit();
  for (Node& child : children_) child.compact();
}

Node&& Node::attr(std::string_view name, std::string_view value) && {
  set_attribute(name, value);
  return std::move(*this);
}

Node&& Node::flag(std::string_view name, bool on) && {
  if (on) set_attribute(name, "");
  return std::move(*this);
}

Node&& Node::key(std::string_view key) && {
  unshare();
  if (!is_text_) key_ = std::string(key);
  return std::move(*this);
}

Node&& Node::child(Node node) && {
  append(std::move(node));
  return std::move(*this);
}

Node&& Node::children(std::vector<Node> nodes) && {
  unshare();
  if (children_.empty()) children_.reserve(nodes.size());
  for (auto& n : nodes) append(std::move(n));
  return std::move(*this);
}

Node&& Node::on(EventType type, std::string_view action) && {
  set_attribute(binding_attribute(type), action);
  return std::move(*this);
}

}  // namespace vandorelle::ui
