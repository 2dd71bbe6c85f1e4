#include "app/ui/node.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include <glib.h>


namespace vandorelle::ui {
namespace {

// Tags that would run code, load content or change how the page is parsed.
constexpr std::array kRefusedTags = {
    "script", "iframe", "frame", "frameset", "object", "embed", "applet", "base", "meta", "link",
    "template", "noscript", "noembed", "noframes", "xmp", "plaintext", "portal", "html", "head", "body"};

bool is_name_char(char c, bool first) {
  // Lower case only: the page's parser lower-cases names, and the tree must
  // compare equal to what it builds.
  if (c >= 'a' && c <= 'z') return true;
  return !first && ((c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':');
}

bool is_valid_name(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!is_name_char(name[i], i == 0)) return false;
  }
  return true;
}

bool is_safe_tag(std::string_view tag) {
  static const std::unordered_set<std::string_view> refused(kRefusedTags.begin(), kRefusedTags.end());
  return is_valid_name(tag) && !refused.contains(tag);
}

// Inline handlers ("onclick") are never written: events go through bindings.
bool is_safe_attribute(std::string_view name) {
  if (!is_valid_name(name)) return false;
  return !name.starts_with("on");
}

}  // namespace

std::string_view event_type_name(EventType type) {
  switch (type) {
    case EventType::Click: return "click";
    case EventType::Input: return "input";
    case EventType::Change: return "change";
    case EventType::KeyDown: return "keydown";
    case EventType::Blur: return "blur";
    case EventType::Focus: return "focus";
    case EventType::ContextMenu: return "contextmenu";
  }
  return "click";
}

namespace {

// Nearly every text is clean already: plain ASCII without CR or NUL needs no
// further look, other text only a UTF-8 check.
bool is_clean(std::string_view text) {
  bool ascii = true;
  for (const char c : text) {
    if (c == '\r' || c == '\0') return false;
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  return ascii || g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace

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
  constexpr std::array kVoid = {"area", "br", "col", "hr", "img", "input", "source", "track", "wbr"};
  return std::ranges::any_of(kVoid, [&](std::string_view v) { return v == tag; });
}

Node& Node::operator=(Node&& other) noexcept {
  if (this != &other) {
    is_text_ = other.is_text_;
    tag_ = std::move(other.tag_);
    key_ = std::move(other.key_);
    attributes_ = std::move(other.attributes_);
    children_ = std::move(other.children_);
  }
  return *this;
}

Node Node::element(std::string_view tag) {
  Node node;
  node.tag_ = is_safe_tag(tag) ? std::string(tag) : std::string("span");
  return node;
}

Node Node::text_node(std::string_view text) {
  Node node;
  node.is_text_ = true;
  node.tag_ = normalize_text(text);
  return node;
}

const std::string* Node::attribute(std::string_view name) const {
  for (const auto& a : attributes_) {
    if (a.name == name) return &a.value;
  }
  return nullptr;
}

void Node::set_attribute(std::string_view name, std::string_view value) {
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
  if (is_text_ || is_void_element(tag_)) return;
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

Node&& Node::attr(std::string_view name, std::string_view value) && {
  set_attribute(name, value);
  return std::move(*this);
}

Node&& Node::flag(std::string_view name, bool on) && {
  if (on) set_attribute(name, "");
  return std::move(*this);
}

Node&& Node::key(std::string_view key) && {
  if (!is_text_) key_ = std::string(key);
  return std::move(*this);
}

Node&& Node::child(Node node) && {
  append(std::move(node));
  return std::move(*this);
}

Node&& Node::children(std::vector<Node> nodes) && {
  for (auto& n : nodes) append(std::move(n));
  return std::move(*this);
}

Node&& Node::on(EventType type, std::string_view action) && {
  std::string name = "data-on-";
  name += event_type_name(type);
  set_attribute(name, action);
  return std::move(*this);
}

}  // namespace vandorelle::ui
