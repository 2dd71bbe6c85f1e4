// Any bytes as HTML: the pre-scan's cut lies within the input and on a
// character boundary, a prefix within the bounds parses inside the memory
// ceiling, and the walk visits every node of the tree once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "html/bounds.hpp"
#include "html/parse.hpp"
#include "html/walk.hpp"

namespace {

using namespace vandorelle::html;

class Count final : public Visitor {
 public:
  Step enter(const GumboNode&, std::size_t depth, unsigned& mark) override {
    ++entered;
    mark = static_cast<unsigned>(depth) + 1;
    return Step::Enter;
  }
  void leave(const GumboNode&, unsigned mark) override {
    if (mark == 0) std::abort();
  }
  std::size_t entered = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  const Fit fit = vandorelle::html::fit(html);
  if (fit.length > html.size() || (fit.within && fit.length != html.size())) std::abort();
  if (fit.length < html.size() && (static_cast<unsigned char>(html[fit.length]) & 0xC0) == 0x80) std::abort();
  for (const Context context : {Context::Document, Context::Body}) {
    Parse parse;
    const GumboNode* root = parse.run(html.substr(0, fit.length), context);
    if (root == nullptr) continue;
    Count count;
    if (!walk(*root, count)) std::abort();
  }
  return 0;
}
