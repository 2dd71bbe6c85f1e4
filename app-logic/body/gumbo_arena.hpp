#pragma once
// A parse whose memory lives in an arena. gumbo frees its tree recursively,
// which a deep tree turns into a stack overflow; here the tree is dropped with
// the arena instead, and nothing is freed node by node.

#include <gumbo.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace vandorelle::app_logic::body {

class GumboParse {
 public:
  explicit GumboParse(std::string_view html);
  GumboParse(const GumboParse&) = delete;
  GumboParse& operator=(const GumboParse&) = delete;

  const GumboNode* root() const { return output_ ? output_->root : nullptr; }

 private:
  static void* allocate(void* arena, std::size_t size);
  static void release(void*, void*) {}
  void* take(std::size_t size);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t block_size_ = 64 * 1024;
  GumboOutput* output_ = nullptr;
};

}  // namespace vandorelle::app_logic::body
