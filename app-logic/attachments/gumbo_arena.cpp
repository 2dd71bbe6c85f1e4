/*
 * Supplies gumbo with an allocator that charges a budget and links its blocks in a doubly linked
 * list. parse_fragment installs the callbacks and runs the parse; when allocate refuses a block it
 * jumps back into parse_or_null, and the blocks still listed are freed. After a successful parse
 * the tree stays in the list until the destructor frees it.
 */
#include "app-logic/attachments/gumbo_arena.hpp"

#include <cstdlib>

namespace vandorelle::app_logic::attachments {
namespace {

constexpr std::size_t kHeader = 32;  // a multiple of alignof(std::max_align_t)

// Kept apart with no objects of its own: longjmp back into it skips only
// gumbo's C frames and the allocator, none of which own anything.
GumboOutput* parse_or_null(std::jmp_buf& over_budget, const GumboOptions& options, std::string_view html) {
  // setjmp returns 0 on the first pass and 1 after the longjmp from allocate. The jump is valid
  // only while this function is still running, so nothing may call allocate once the parse has
  // returned.
  if (setjmp(over_budget) != 0) return nullptr;
  return gumbo_parse_with_options(&options, html.data(), html.size());
}

}  // namespace

struct GumboArena::BlockHeader {
  BlockHeader* prev;
  BlockHeader* next;
  std::size_t size;
};
static_assert(sizeof(GumboArena::BlockHeader) <= kHeader);

GumboArena::~GumboArena() { release_all(); }

void* GumboArena::allocate(void* self, std::size_t size) {
  auto* arena = static_cast<GumboArena*>(self);
  // live_ never exceeds budget_, so the difference cannot wrap, whereas live_ + size could.
  // Headers are not charged.
  if (size > arena->budget_ - arena->live_) std::longjmp(arena->over_budget_, 1);
  auto* raw = static_cast<unsigned char*>(std::malloc(kHeader + size));
  // A failed malloc takes the same exit, so gumbo is never handed null.
  if (raw == nullptr) std::longjmp(arena->over_budget_, 1);
  auto* block = reinterpret_cast<BlockHeader*>(raw);
  block->prev = nullptr;
  block->next = arena->head_;
  block->size = size;
  if (block->next != nullptr) block->next->prev = block;
  arena->head_ = block;
  arena->live_ += size;
  return raw + kHeader;
}

void GumboArena::deallocate(void* self, void* ptr) {
  if (ptr == nullptr) return;
  auto* arena = static_cast<GumboArena*>(self);
  // Steps back from gumbo's pointer to the header, so ptr must have come from allocate.
  auto* block = reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(ptr) - kHeader);
  if (block->prev != nullptr) block->prev->next = block->next;
  else arena->head_ = block->next;
  if (block->next != nullptr) block->next->prev = block->prev;
  arena->live_ -= block->size;
  std::free(block);
}

void GumboArena::release_all() {
  BlockHeader* block = head_;
  while (block != nullptr) {
    auto* next = block->next;
    std::free(block);
    block = next;
  }
  head_ = nullptr;
  live_ = 0;
}

const GumboNode* GumboArena::parse_fragment(std::string_view html) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &GumboArena::allocate;
  options.deallocator = &GumboArena::deallocate;
  options.userdata = this;
  options.max_errors = 0;  // the error list alone grows without bound otherwise
  options.fragment_context = GUMBO_TAG_BODY;
  const GumboOutput* output = parse_or_null(over_budget_, options, html);
  if (output == nullptr) {
    release_all();
    return nullptr;
  }
  return output->root;
}

}  // namespace vandorelle::app_logic::attachments
