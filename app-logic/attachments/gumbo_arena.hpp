#pragma once
// Parses HTML with gumbo inside a memory budget. Every block gumbo allocates
// is tracked, so the tree is freed in one pass (gumbo's own free recurses
// and overflows the stack on deep trees), and a parse that outgrows the
// budget (the adoption agency can clone formatting elements quadratically)
// is abandoned instead of exhausting memory.

#include <gumbo.h>

#include <csetjmp>
#include <cstddef>
#include <string_view>

namespace vandorelle::app_logic::attachments {

class GumboArena {
 public:
  explicit GumboArena(std::size_t budget_bytes) : budget_(budget_bytes) {}
  ~GumboArena();
  GumboArena(const GumboArena&) = delete;
  GumboArena& operator=(const GumboArena&) = delete;

  // The html element whose children are the fragment parsed in the body
  // context, or null when the parse went over the budget. Valid while the
  // arena lives; one parse per arena.
  const GumboNode* parse_fragment(std::string_view html);

  struct BlockHeader;  // precedes every block handed to gumbo

 private:
  static void* allocate(void* self, std::size_t size);
  static void deallocate(void* self, void* ptr);
  void release_all();

  std::size_t budget_;
  std::size_t live_ = 0;
  BlockHeader* head_ = nullptr;
  std::jmp_buf over_budget_{};
};

}  // namespace vandorelle::app_logic::attachments
