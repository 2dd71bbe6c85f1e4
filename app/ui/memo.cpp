#include "app/ui/memo.hpp"

namespace vandorelle::ui {
namespace {

thread_local MemoTable* active_table = nullptr;

}  // namespace

MemoTable::Scope::Scope(MemoTable& table) : outer_(active_table) { active_table = &table; }

MemoTable::Scope::~Scope() { active_table = outer_; }

MemoTable* MemoTable::active() { return active_table; }

MemoTable::Entry& MemoTable::entry(std::string_view key) {
  if (auto it = entries_.find(key); it != entries_.end()) return it->second;
  return entries_.emplace(std::string(key), Entry{}).first->second;
}

// Marks an entry and what it holds as used; an entry already used in this
// render is not entered again, which also ends a key nested in itself.
void MemoTable::use(Entry& e) {
  if (e.render == render_) return;
  e.render = render_;
  for (Entry* nested : e.nested) use(*nested);
}

void MemoTable::note(Entry& e) {
  if (!building_.empty()) building_.back().push_back(&e);
}

void MemoTable::end_render() {
  std::erase_if(entries_, [&](const auto& item) { return item.second.render != render_; });
  ++render_;
}

}  // namespace vandorelle::ui
