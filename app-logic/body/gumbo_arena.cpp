/*
 * Runs gumbo with its allocation hooks pointed at a bump arena owned by the GumboParse object. The
 * tree lives in that arena's blocks, so nodes must not be used once the object is gone.
 */
#include "app-logic/body/gumbo_arena.hpp"

#include <algorithm>

namespace vandorelle::app_logic::body {

namespace {
constexpr std::size_t kAlign = alignof(std::max_align_t);
constexpr std::size_t kMaxBlock = 4 * 1024 * 1024;
}  // namespace

GumboParse::GumboParse(std::string_view html) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &GumboParse::allocate;
  options.deallocator = &GumboParse::release;
  options.userdata = this;
  // Recording errors costs memory without bound on broken markup.
  options.max_errors = 0;
  output_ = gumbo_parse_with_options(&options, html.data(), html.size());
}

void* GumboParse::allocate(void* arena, std::size_t size) { return static_cast<GumboParse*>(arena)->take(size); }

void* GumboParse::take(std::size_t size) {
  // Zero counts as one byte, and sizes round up to the strictest alignment: where kAlign is 16, a
  // request for 20 takes 32.
  size = (std::max<std::size_t>(size, 1) + kAlign - 1) / kAlign * kAlign;
  if (size > left_) {
    // What is left of the previous block is given up; a request above block_size_ gets a block of
    // exactly its own size.
    const std::size_t block = std::max(size, block_size_);
    block_size_ = std::min(block_size_ * 2, kMaxBlock);
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(block));
    next_ = blocks_.back().get();
    left_ = block;
  }
  void* p = next_;
  next_ += size;
  left_ -= size;
  return p;
}

}  // namespace vandorelle::app_logic::body
