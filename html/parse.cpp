/*
 * Runs gumbo with allocation callbacks that put every block on a doubly linked list and count its
 * bytes against the ceiling. An allocation that would cross the ceiling jumps out of gumbo to the
 * setjmp in parse_or_null, and run then frees the list and returns null. After a successful parse
 * the blocks stay on the list, and so the tree stays alive, until the destructor frees them.
 */
#include "html/parse.hpp"

#include <cstdlib>

namespace vandorelle::html {
namespace {

// Keeps the pointer handed to gumbo as well aligned as the one malloc returned.
constexpr std::size_t kHeader = 32;  // a multiple of alignof(std::max_align_t)

// Kept apart with no objects of its own: longjmp back into it skips only
// gumbo's C frames and the allocator, none of which own anything.
GumboOutput* parse_or_null(std::jmp_buf& over_ceiling, const GumboOptions& options, std::string_view html) {
  // Reads 0 on the direct call and 1 when allocate jumps back, which can only happen while gumbo
  // runs below this frame.
  if (setjmp(over_ceiling) != 0) return nullptr;
  return gumbo_parse_with_options(&options, html.data(), html.size());
}

}  // namespace

struct Parse::BlockHeader {
  BlockHeader* prev;
  BlockHeader* next;
  std::size_t size;
};
static_assert(sizeof(Parse::BlockHeader) <= kHeader);

Parse::~Parse() { release_all(); }

void* Parse::allocate(void* self, std::size_t size) {
  auto* parse = static_cast<Parse*>(self);
  // Subtracting cannot overflow as live_ + size could, because live_ never exceeds ceiling_. With
  // a ceiling of 100 and 90 live, 10 more bytes pass and 11 jump.
  if (size > parse->ceiling_ - parse->live_) std::longjmp(parse->over_ceiling_, 1);
  auto* raw = static_cast<unsigned char*>(std::malloc(kHeader + size));
  if (raw == nullptr) std::longjmp(parse->over_ceiling_, 1);
  auto* block = reinterpret_cast<BlockHeader*>(raw);
  block->prev = nullptr;
  block->next = parse->head_;
  block->size = size;
  if (block->next != nullptr) block->next->prev = block;
  parse->head_ = block;
  parse->live_ += size;
  return raw + kHeader;
}

void Parse::deallocate(void* self, void* ptr) {
  if (ptr == nullptr) return;
  auto* parse = static_cast<Parse*>(self);
  auto* block = reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(ptr) - kHeader);
  if (block->prev != nullptr) block->prev->next = block->next;
  else parse->head_ = block->next;
  if (block->next != nullptr) block->next->prev = block->prev;
  parse->live_ -= block->size;
  std::free(block);
}

void Parse::release_all() {
  BlockHeader* block = head_;
  while (block != nullptr) {
    auto* next = block->next;
    std::free(block);
    block = next;
  }
  // Leaves an empty list, so the destructor frees nothing twice after a failed run.
  head_ = nullptr;
  live_ = 0;
}

const GumboNode* Parse::run(std::string_view html, Context context) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Parse::allocate;
  options.deallocator = &Parse::deallocate;
  options.userdata = this;
  options.max_errors = 0;  // the error list alone grows without bound otherwise
  if (context == Context::Body) options.fragment_context = GUMBO_TAG_BODY;
  const GumboOutput* output = parse_or_null(over_ceiling_, options, html);
  if (output == nullptr) {
    release_all();
    return nullptr;
  }
  return context == Context::Body ? output->root : output->document;
}

}  // namespace vandorelle::html
