/*
 * Runs the render cycle: build a tree from the view, diff it against the kept one, send the patch,
 * keep the new tree. Page events come in through receive, which records the acknowledged number
 * and the edited fields before calling the handler, so a render started there already takes them
 * into account. Call first_render before the others, because later diffs assume that the page
 * shows tree_.
 */
#include "app/ui/runtime.hpp"

#include <glib.h>

#include "app/ui/diff.hpp"
#include "app/ui/html.hpp"
#include "logging/log.hpp"

namespace vandorelle::ui {
namespace {

constexpr std::string_view kLogTarget = "vandorelle::ui";

}  // namespace

// Path {1, 0} leads to the first child of the second root. An empty path gives null, as the mount
// element has no node.
const Node* node_at(const std::vector<Node>& roots, const Path& path) {
  const std::vector<Node>* level = &roots;
  const Node* node = nullptr;
  for (const std::uint32_t step : path) {
    if (step >= level->size()) return nullptr;
    node = &(*level)[step];
    level = &node->children();
  }
  return node;
}

Runtime::Runtime(View view, PageSink& sink) : view_(std::move(view)), sink_(sink) {}

Runtime::~Runtime() {
  // The idle callback holds a raw pointer to this object, so it must not outlive it.
  if (idle_source_ != 0) g_source_remove(idle_source_);
}

std::vector<Node> Runtime::build() {
  std::vector<Node> tree;
  {
    // The inner block closes the memo scope before end_render runs.
    MemoTable::Scope scope(memo_);
    tree = view_();
  }
  memo_.end_render();
  return tree;
}

std::string Runtime::first_render() {
  tree_ = build();
  return to_html(tree_);
}

void Runtime::request_render() {
  if (idle_source_ != 0) return;
  idle_source_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        auto* runtime = static_cast<Runtime*>(self);
        // Cleared first so that render_now does not remove the source that is being dispatched;
        // the return value below removes it.
        runtime->idle_source_ = 0;
        runtime->render_now();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

std::size_t Runtime::render_now() {
  if (idle_source_ != 0) {  // this render serves the pending request too
    g_source_remove(idle_source_);
    idle_source_ = 0;
  }
  std::vector<Node> next = build();
  Patch patch = diff_children(tree_, next);
  // Runs after the diff: these operations are appended last, so their paths are looked up in the
  // new tree.
  reassert_fields(next, patch);
  edited_.clear();
  const std::size_t count = patch.size();
  // The patch points into next, so it must be serialized before next is moved.
  if (count > 0) sink_.apply(patch_to_json(patch), ack_);
  tree_ = std::move(next);
  return count;
}

// A field the user edited keeps the text the state gives it even when that is
// the text of the last render (the state may have refused the edit); the page
// skips the write when the field already shows it.
void Runtime::reassert_fields(const std::vector<Node>& next, Patch& patch) const {
  for (const Path& path : edited_) {
    const Node* field = node_at(next, path);
    if (field == nullptr || field->is_text()) continue;
    const std::string* type = field->attribute("type");
    if (field->tag() == "input" && type != nullptr && (*type == "checkbox" || *type == "radio")) {
      // A checkbox or radio shows its state by the presence of "checked", not by its value.
      const bool checked = field->attribute("checked") != nullptr;
      patch.push_back({.kind = checked ? PatchOp::Kind::SetAttribute : PatchOp::Kind::RemoveAttribute,
                       .path = path, .name = "checked"});
    } else if (const std::string* value = field->attribute("value")) {
      patch.push_back({.kind = PatchOp::Kind::SetAttribute, .path = path, .name = "value", .value = *value});
    }
  }
}

void Runtime::receive(std::string_view json) {
  auto event = parse_event(json);
  if (!event) {
    logging::debug(kLogTarget, "page event dropped", {{"error", event.error().text()}});
    return;
  }
  // The number only rises, so an event that arrives late cannot lower it.
  if (event->seq > ack_) ack_ = event->seq;
  if (event->type == "input" || event->type == "change") edited_.insert(event->path);
  if (handler_) handler_(*event);
}

}  // namespace vandorelle::ui
