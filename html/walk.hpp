#pragma once
// A walk over gumbo's tree with an explicit stack: the tree's depth never
// becomes the call depth.

#include <gumbo.h>

#include <cstddef>

namespace vandorelle::html {

enum class Step { Skip, Enter, Stop };

class Visitor {
 public:
  virtual ~Visitor() = default;
  // Each child node in document order, `depth` being the number of elements
  // entered around it. Enter descends into an element's children (other
  // nodes have none), Skip goes on with its next sibling, Stop ends the
  // walk. `mark` is handed back to `leave`, for what entering set up.
  virtual Step enter(const GumboNode& node, std::size_t depth, unsigned& mark) = 0;
  // After the children of an element that was entered.
  virtual void leave(const GumboNode& node, unsigned mark) = 0;
};

// Visits the children of `root` (a document or an element) and below. False
// when the visitor stopped the walk.
bool walk(const GumboNode& root, Visitor& visitor);

}  // namespace vandorelle::html
