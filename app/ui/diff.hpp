#pragma once
// The keyed diff from one view tree to the next. Children with a key keep
// their identity across renders (and are moved, not rebuilt); children without
// one are matched by their order among the unkeyed siblings. Equal trees give
// an empty patch.

#include <vector>

#include "app/ui/node.hpp"
#include "app/ui/patch.hpp"

namespace vandorelle::ui {

// Operations turning the children `before` of the element at `path` into
// `after`. The patch borrows nodes from `after`.
Patch diff_children(const std::vector<Node>& before, const std::vector<Node>& after, const Path& path = {});

}  // namespace vandorelle::ui
