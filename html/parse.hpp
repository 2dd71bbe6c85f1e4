#pragma once
// gumbo inside a memory ceiling. Every block gumbo allocates is tracked, so
// the tree is freed in one pass (gumbo's own free recurses and overflows the
// stack on deep trees), and a parse that outgrows the ceiling (the adoption
// agency can clone formatting elements quadratically) is abandoned instead
// of exhausting memory.

#include <gumbo.h>

#include <csetjmp>
#include <cstddef>
#include <string_view>

namespace vandorelle::html {

// Far above what a document within the bounds needs (a 1 MB newsletter of
// layout tables takes 17 MB, the worst shapes within them about 50 MB), far
// below what quadratic cloning would take.
inline constexpr std::size_t kParseCeiling = 256 * 1024 * 1024;

enum class Context { Document, Body };

class Parse {
 public:
  explicit Parse(std::size_t ceiling_bytes = kParseCeiling) : ceiling_(ceiling_bytes) {}
  ~Parse();
  Parse(const Parse&) = delete;
  Parse& operator=(const Parse&) = delete;

  // The root of the tree: the document node for a document, the html element
  // whose children are the fragment for a fragment parsed in the body
  // context. Null when the parse went over the ceiling. Valid while this
  // object lives; one parse per object.
  const GumboNode* run(std::string_view html, Context context = Context::Document);

  struct BlockHeader;  // precedes every block handed to gumbo

 private:
  static void* allocate(void* self, std::size_t size);
  static void deallocate(void* self, void* ptr);
  void release_all();

  std::size_t ceiling_;
  std::size_t live_ = 0;
  BlockHeader* head_ = nullptr;
  std::jmp_buf over_ceiling_{};
};

}  // namespace vandorelle::html
