#pragma once
// Keeps the page in step with the views: renders the view tree, diffs it
// against the last one and sends the operations to the page; takes the page's
// events in. Renders are coalesced to at most one per main-loop turn, and a
// render equal to the last one sends nothing. Views build through the
// runtime's memo table, so unchanged memo subtrees are reused (memo.hpp).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/event.hpp"
#include "app/ui/memo.hpp"
#include "app/ui/node.hpp"
#include "app/ui/patch.hpp"

namespace vandorelle::ui {

// Where patches go: the web view, or a model of it in tests.
class PageSink {
 public:
  virtual ~PageSink() = default;
  // `ack`: the number of the last page event that the state reflects; the page
  // keeps a focused field whose own later keystroke is still on its way.
  virtual void apply(std::string patch_json, std::uint64_t ack) = 0;
};

class Runtime {
 public:
  using View = std::function<std::vector<Node>()>;
  using EventHandler = std::function<void(const Event&)>;

  Runtime(View view, PageSink& sink);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Renders for the first time and returns the markup of the mount element's
  // children, for the page shell.
  std::string first_render();
  // Asks for a render at the end of this main-loop turn; repeated requests
  // in the same turn give one render.
  void request_render();
  // Renders at once; returns the number of operations sent.
  std::size_t render_now();

  void set_event_handler(EventHandler handler) { handler_ = std::move(handler); }
  // A raw message from the page. Malformed ones are logged and dropped.
  void receive(std::string_view json);

  const std::vector<Node>& current() const { return tree_; }

 private:
  void reassert_fields(const std::vector<Node>& next, Patch& patch) const;
  std::vector<Node> build();

  View view_;
  PageSink& sink_;
  EventHandler handler_;
  std::vector<Node> tree_;
  MemoTable memo_;
  std::uint64_t ack_ = 0;
  std::set<Path> edited_;  // fields whose value the user changed since the last render
  unsigned idle_source_ = 0;
};

// The node at `path` below the mount element's children, or null.
const Node* node_at(const std::vector<Node>& roots, const Path& path);

}  // namespace vandorelle::ui
