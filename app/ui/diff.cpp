#include "app/ui/diff.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "app/ui/html.hpp"

namespace vandorelle::ui {
namespace {

constexpr int kNew = -1;
// A list this long whose children are mostly new is sent whole, as markup:
// the page's parser builds it far faster than as many single insertions.
constexpr std::size_t kWholeListMin = 16;

class Differ {
 public:
  explicit Differ(Patch& patch, Path path) : patch_(patch), path_(std::move(path)) {}

  void node(const Node& before, const Node& after);
  // `parent`: the element whose children `after` are; none for the roots.
  void children(const std::vector<Node>& before, const std::vector<Node>& after, const Node* parent);

 private:
  void attributes(const Node& before, const Node& after);
  void rearrange(std::vector<int>& live, const std::vector<int>& source, const std::vector<Node>& after,
                 std::size_t start, std::size_t end_after, std::size_t end_live);
  void emit(PatchOp op) { patch_.push_back(std::move(op)); }

  Patch& patch_;
  Path path_;
};

bool same_identity(const Node& a, const Node& b) {
  return a.is_text() == b.is_text() && (a.is_text() || (a.tag() == b.tag() && a.key() == b.key()));
}

bool has_duplicate_keys(const std::vector<Node>& nodes) {
  std::unordered_set<std::string_view> seen;
  for (const Node& n : nodes) {
    if (n.key() && !seen.insert(*n.key()).second) return true;
  }
  return false;
}

// Identity of each child among its siblings: its key, or its place among the
// unkeyed ones. With duplicate keys the keys say nothing, so order decides.
std::vector<std::string> identities(const std::vector<Node>& nodes, bool by_order) {
  std::vector<std::string> ids;
  ids.reserve(nodes.size());
  std::size_t unkeyed = 0;
  for (const Node& n : nodes) {
    if (n.key() && !by_order) {
      ids.push_back("k" + *n.key());
    } else {
      ids.push_back(fmt::format("u{}", unkeyed++));
    }
  }
  return ids;
}

// Indices (into `seq`) of one longest strictly increasing subsequence of the
// non-negative entries.
std::vector<std::size_t> longest_increasing(const std::vector<int>& seq) {
  std::vector<std::size_t> tails;  // index into seq of the smallest tail per length
  std::vector<std::size_t> prev(seq.size(), SIZE_MAX);
  for (std::size_t i = 0; i < seq.size(); ++i) {
    if (seq[i] < 0) continue;
    auto it = std::lower_bound(tails.begin(), tails.end(), seq[i],
                               [&](std::size_t t, int v) { return seq[t] < v; });
    if (it != tails.begin()) prev[i] = *(it - 1);
    if (it == tails.end()) {
      tails.push_back(i);
    } else {
      *it = i;
    }
  }
  std::vector<std::size_t> out(tails.size());
  std::size_t at = tails.empty() ? SIZE_MAX : tails.back();
  for (std::size_t k = tails.size(); k-- > 0;) {
    out[k] = at;
    at = prev[at];
  }
  return out;
}

void Differ::node(const Node& before, const Node& after) {
  if (before.shares_with(after)) return;  // one memo subtree: unchanged by construction
  if (!same_identity(before, after)) {
    emit({.kind = PatchOp::Kind::Replace, .path = path_, .node = &after});
    return;
  }
  if (before.is_text()) {
    if (before.content() != after.content()) {
      emit({.kind = PatchOp::Kind::SetText, .path = path_, .value = after.content()});
    }
    return;
  }
  attributes(before, after);
  children(before.children(), after.children(), &after);
}

// Views nearly always set the same attributes in the same order, so the
// values can be compared pairwise without looking names up.
bool same_names_in_order(const std::vector<Attribute>& before, const std::vector<Attribute>& after) {
  return std::ranges::equal(before, after, {}, &Attribute::name, &Attribute::name);
}

void Differ::attributes(const Node& before, const Node& after) {
  if (same_names_in_order(before.attributes(), after.attributes())) {
    for (std::size_t i = 0; i < after.attributes().size(); ++i) {
      const Attribute& a = after.attributes()[i];
      if (before.attributes()[i].value != a.value) {
        emit({.kind = PatchOp::Kind::SetAttribute, .path = path_, .name = a.name, .value = a.value});
      }
    }
    return;
  }
  for (const Attribute& a : after.attributes()) {
    const std::string* old = before.attribute(a.name);
    if (old == nullptr || *old != a.value) {
      emit({.kind = PatchOp::Kind::SetAttribute, .path = path_, .name = a.name, .value = a.value});
    }
  }
  for (const Attribute& a : before.attributes()) {
    if (after.attribute(a.name) == nullptr) {
      emit({.kind = PatchOp::Kind::RemoveAttribute, .path = path_, .name = a.name});
    }
  }
}

// The common case: the same keys in the same places, so each child stays.
bool same_keys_in_order(const std::vector<Node>& before, const std::vector<Node>& after) {
  if (before.size() != after.size()) return false;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i].key() != after[i].key()) return false;
  }
  return true;
}

void Differ::children(const std::vector<Node>& before, const std::vector<Node>& after, const Node* parent) {
  if (same_keys_in_order(before, after)) {
    for (std::size_t j = 0; j < after.size(); ++j) {
      path_.push_back(static_cast<std::uint32_t>(j));
      node(before[j], after[j]);
      path_.pop_back();
    }
    return;
  }
  // source[j]: the index in `before` of the child that becomes after[j].
  std::vector<int> source(after.size(), kNew);
  {
    const bool by_order = has_duplicate_keys(before) || has_duplicate_keys(after);
    const auto old_ids = identities(before, by_order);
    const auto new_ids = identities(after, by_order);
    std::unordered_map<std::string_view, int> old_index;
    for (std::size_t i = 0; i < old_ids.size(); ++i) old_index.emplace(old_ids[i], static_cast<int>(i));
    std::vector<bool> kept(before.size(), false);
    for (std::size_t j = 0; j < after.size(); ++j) {
      auto it = old_index.find(new_ids[j]);
      if (it != old_index.end()) {
        source[j] = it->second;
        kept[static_cast<std::size_t>(it->second)] = true;
      }
    }
    const auto kept_count = static_cast<std::size_t>(std::ranges::count(kept, true));
    if (parent != nullptr && after.size() >= kWholeListMin && kept_count * 2 < after.size() &&
        children_round_trip(*parent)) {
      emit({.kind = PatchOp::Kind::ReplaceChildren, .path = path_, .node = parent});
      return;
    }
    // The live order of the page's children while operations are emitted.
    std::vector<int> live;
    for (std::size_t i = before.size(); i-- > 0;) {
      if (!kept[i]) emit({.kind = PatchOp::Kind::Remove, .path = path_, .index = static_cast<std::uint32_t>(i)});
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (kept[i]) live.push_back(static_cast<int>(i));
    }
    std::size_t start = 0;
    while (start < after.size() && start < live.size() && source[start] == live[start]) ++start;
    std::size_t end_after = after.size();
    std::size_t end_live = live.size();
    while (end_after > start && end_live > start && source[end_after - 1] == live[end_live - 1]) {
      --end_after;
      --end_live;
    }
    rearrange(live, source, after, start, end_after, end_live);
  }

  for (std::size_t j = 0; j < after.size(); ++j) {
    if (source[j] == kNew) continue;
    path_.push_back(static_cast<std::uint32_t>(j));
    node(before[static_cast<std::size_t>(source[j])], after[j]);
    path_.pop_back();
  }
}

// Places after[start, end_after) in front of the settled tail, from the back:
// children on a longest run already in order stay; the others move in front
// of the child placed last, and new children are inserted there.
void Differ::rearrange(std::vector<int>& live, const std::vector<int>& source, const std::vector<Node>& after,
                       std::size_t start, std::size_t end_after, std::size_t end_live) {
  std::vector<int> middle(source.begin() + static_cast<std::ptrdiff_t>(start),
                          source.begin() + static_cast<std::ptrdiff_t>(end_after));
  std::vector<bool> stays(middle.size(), false);
  for (std::size_t k : longest_increasing(middle)) stays[k] = true;

  std::size_t anchor = end_live;  // index in `live` of the child placed last
  for (std::size_t j = end_after; j-- > start;) {
    const int src = source[j];
    const std::size_t k = j - start;
    if (src == kNew) {
      emit({.kind = PatchOp::Kind::Insert, .path = path_, .index = static_cast<std::uint32_t>(anchor), .node = &after[j]});
      live.insert(live.begin() + static_cast<std::ptrdiff_t>(anchor), kNew);
      continue;
    }
    const auto at = static_cast<std::size_t>(std::find(live.begin(), live.end(), src) - live.begin());
    if (stays[k]) {
      anchor = at;
      continue;
    }
    const std::size_t to = at < anchor ? anchor - 1 : anchor;
    emit({.kind = PatchOp::Kind::Move, .path = path_, .index = static_cast<std::uint32_t>(at), .to = static_cast<std::uint32_t>(to)});
    live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
    live.insert(live.begin() + static_cast<std::ptrdiff_t>(to), src);
    anchor = to;
  }
}

}  // namespace

Patch diff_children(const std::vector<Node>& before, const std::vector<Node>& after, const Path& path) {
  Patch patch;
  Differ differ(patch, path);
  differ.children(before, after, nullptr);
  return patch;
}

}  // namespace vandorelle::ui
