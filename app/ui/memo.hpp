#pragma once
// Memo nodes: a subtree built from some inputs is kept from one render to the
// next and handed out again, unbuilt, while its inputs compare equal. The diff
// skips such a subtree without looking inside (Node::shares_with), so an
// unchanged list row, bubble or panel costs one comparison of its inputs.
//
//   Node row = memo("row:" + id, RowInputs{...}, [&] { return row_view(...); });
//
// The key names the memo in the whole render (not only among its siblings);
// the inputs are any equality-comparable value that determines the subtree
// (copied into the table on a rebuild, so cheap handles such as shared
// pointers to immutable data are best). Outside a render (views called
// directly, in tests) a memo simply builds.

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/ui/node.hpp"

namespace vandorelle::ui {

class MemoTable {
 public:
  // While a scope lives, memo() on this thread uses `table`.
  class Scope {
   public:
    explicit Scope(MemoTable& table);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    MemoTable* outer_;
  };

  template <std::equality_comparable Inputs, std::invocable Build>
  Node get(std::string_view key, const Inputs& inputs, Build&& build);

  // Drops the memos this render neither asked for nor reused inside a reused
  // memo; called after each render.
  void end_render();

  std::size_t size() const { return entries_.size(); }
  static MemoTable* active();

 private:
  struct AnyInputs {
    virtual ~AnyInputs() = default;
    const void* type = nullptr;
  };
  template <typename T>
  struct InputsOf final : AnyInputs {
    static inline const char tag = 0;
    explicit InputsOf(T v) : value(std::move(v)) { type = &tag; }
    T value;
  };
  struct Entry {
    std::unique_ptr<AnyInputs> inputs;
    std::shared_ptr<const Node> node;
    std::uint64_t render = 0;  // the last render that used it
    // The memos its subtree holds: reusing it uses them too, so that they are
    // still there when it is next rebuilt. Entries never move in the map.
    std::vector<Entry*> nested;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  Entry& entry(std::string_view key);
  void use(Entry& entry);
  void note(Entry& entry);
  // Builds a subtree, collecting the memos it asks for into `entry`.
  template <typename Build>
  void rebuild(Entry& entry, Build&& build);

  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries_;
  std::vector<std::vector<Entry*>> building_;  // memos asked for by each subtree being built
  std::uint64_t render_ = 1;
};

// The memo of the render in progress, or a plain build outside one.
template <std::equality_comparable Inputs, std::invocable Build>
Node memo(std::string_view key, const Inputs& inputs, Build&& build) {
  MemoTable* table = MemoTable::active();
  if (table == nullptr) return std::forward<Build>(build)();
  return table->get(key, inputs, std::forward<Build>(build));
}

template <typename Build>
void MemoTable::rebuild(Entry& e, Build&& build) {
  building_.emplace_back();
  struct Pop {
    std::vector<std::vector<Entry*>>& stack;
    ~Pop() { stack.pop_back(); }
  } pop{building_};
  Node built = std::forward<Build>(build)();
  built.compact();  // kept until its inputs change
  // A memo that is another memo's subtree holds that one, not a handle to it.
  e.node = std::move(built).into_shared();
  e.nested = std::move(building_.back());
}

template <std::equality_comparable Inputs, std::invocable Build>
Node MemoTable::get(std::string_view key, const Inputs& inputs, Build&& build) {
  using Held = InputsOf<Inputs>;
  Entry& e = entry(key);
  const bool same = e.node != nullptr && e.inputs->type == &Held::tag &&
                    static_cast<const Held&>(*e.inputs).value == inputs;
  if (same) {
    use(e);
  } else {
    e.inputs.reset();  // a build that throws leaves no entry to reuse
    e.node.reset();
    e.nested.clear();
    rebuild(e, std::forward<Build>(build));
    e.inputs = std::make_unique<Held>(inputs);
    e.render = render_;
  }
  note(e);
  return Node::shared(e.node);
}

}  // namespace vandorelle::ui
