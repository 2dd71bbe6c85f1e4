#pragma once
// Random view trees for property tests: small alphabets so that successive
// trees share keys, tags, attributes and texts, with keyed and unkeyed
// children mixed.

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "app/ui/node.hpp"

namespace vandorelle::ui::testing {

class RandomTrees {
 public:
  explicit RandomTrees(unsigned seed) : rng_(seed) {}

  std::vector<Node> roots() { return children(0); }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  std::vector<Node> children(int depth) {
    std::vector<Node> out;
    // Now and then a long keyed list, as the page's lists are, so that lists
    // replaced mostly or only in part both occur.
    const bool wide = depth == 1 && pick(6) == 0;
    const int count = wide ? 16 + pick(9) : depth > 3 ? 0 : pick(6);
    const bool keyed = wide || pick(2) == 0;
    std::vector<int> keys(kKeyPool);
    std::iota(keys.begin(), keys.end(), 0);
    std::shuffle(keys.begin(), keys.end(), rng_);
    for (int i = 0; i < count; ++i) {
      if (pick(4) == 0) {
        out.push_back(txt(kTexts[pick(4)]));
        continue;
      }
      Node e = el(kTags[pick(3)]);
      if (keyed && pick(5) != 0) e = std::move(e).key("k" + std::to_string(keys[static_cast<std::size_t>(i)]));
      if (pick(2) == 0) e = std::move(e).cls(kTexts[pick(4)]);
      if (pick(3) == 0) e = std::move(e).attr("title", kTexts[pick(4)]);
      if (pick(4) == 0) e = std::move(e).on_click("act");
      e = std::move(e).children(children(wide ? 3 : depth + 1));  // long lists hold shallow rows
      out.push_back(std::move(e));
    }
    // Children are appended one by one so that texts merge as in a view.
    Node holder = el("div");
    for (auto& n : out) holder.append(std::move(n));
    return holder.children();
  }

  static constexpr int kKeyPool = 32;
  static constexpr const char* kTags[] = {"div", "span", "button"};
  static constexpr const char* kTexts[] = {"a", "b c", "<i>", "\"q\" & 'x'"};
  std::mt19937 rng_;
};

}  // namespace vandorelle::ui::testing
