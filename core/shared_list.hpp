#pragma once
// A list held by a single pointer, for record fields that are empty for most
// records (nothing beyond the pointer) or equal across many of them (one
// copy shared). Copies share the items until one of them is changed: every
// change goes through a member that first copies items still shared. The
// count is atomic, so records built on one thread can be read and dropped
// on another.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vandorelle::core {

template <typename T>
class SharedList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using const_iterator = const T*;
  using iterator = T*;

  SharedList() noexcept = default;
  SharedList(std::initializer_list<T> items) : SharedList(items.begin(), items.end()) {}
  SharedList(const std::vector<T>& items) : SharedList(items.begin(), items.end()) {}  // NOLINT
  SharedList(std::vector<T>&& items)  // NOLINT(google-explicit-constructor)
      : SharedList(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())) {}
  template <std::input_iterator It>
    requires std::sized_sentinel_for<It, It>
  SharedList(It first, It last) {
    const auto count = static_cast<std::size_t>(last - first);
    if (count == 0) return;
    block_ = allocate(count);
    for (; first != last; ++first) construct_back(*first);
  }
  SharedList(const SharedList& other) noexcept : block_(other.block_) {
    if (block_ != nullptr) block_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedList(SharedList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedList& operator=(SharedList other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedList() { release(block_); }

  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  const T* data() const { return block_ == nullptr ? nullptr : items(block_); }
  std::size_t size() const { return block_ == nullptr ? 0 : block_->size; }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  const T& at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("SharedList::at");
    return data()[i];
  }
  const T& front() const { return *begin(); }
  const T& back() const { return end()[-1]; }
  // Access for change copies the items first while they are shared; the
  // references stay valid until the list changes again.
  T& operator[](std::size_t i) { return begin()[i]; }
  T* begin() {
    if (block_ == nullptr) return nullptr;
    make_room(size());
    return items(block_);
  }
  T* end() { return begin() + size(); }
  operator std::span<const T>() const { return {data(), size()}; }  // NOLINT(google-explicit-constructor)
  std::vector<T> to_vector() const { return {begin(), end()}; }
  // Whether both hold the very same items (not merely equal ones).
  bool shares_with(const SharedList& other) const { return block_ != nullptr && block_ == other.block_; }

  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }
  // The reference stays valid until the list changes again.
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    T item(std::forward<Args>(args)...);
    make_room(size() + 1);
    return construct_back(std::move(item));
  }
  void clear() noexcept {
    release(block_);
    block_ = nullptr;
  }

  friend bool operator==(const SharedList& a, const SharedList& b) {
    return a.block_ == b.block_ || std::ranges::equal(a, b);
  }
  friend bool operator==(const SharedList& a, const std::vector<T>& b) { return std::ranges::equal(a, b); }

 private:
  struct Block {
    std::atomic<std::uint32_t> refs;
    std::uint32_t size;
    std::uint32_t capacity;
  };
  static constexpr std::size_t kItemsOffset = (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T);
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  // Where the item at `index` lives or is to be made.
  static void* slot(Block* block, std::size_t index) {
    return reinterpret_cast<std::byte*>(block) + kItemsOffset + index * sizeof(T);
  }
  static T* items(Block* block) { return std::launder(static_cast<T*>(slot(block, 0))); }
  static Block* allocate(std::size_t capacity) {
    void* raw = ::operator new(kItemsOffset + capacity * sizeof(T));
    return ::new (raw) Block{{1}, 0, static_cast<std::uint32_t>(capacity)};
  }
  static void release(Block* block) noexcept {
    if (block == nullptr || block->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::destroy_n(items(block), block->size);
    block->~Block();
    ::operator delete(block);
  }

  template <typename U>
  T& construct_back(U&& item) {
    T* made = ::new (slot(block_, block_->size)) T(std::forward<U>(item));
    ++block_->size;
    return *made;
  }

  // Leaves the list the only holder of its items with room for `count`.
  void make_room(std::size_t count) {
    const bool unique = block_ != nullptr && block_->refs.load(std::memory_order_acquire) == 1;
    if (unique && block_->capacity >= count) return;
    SharedList grown;
    grown.block_ = allocate(std::max(count, 2 * size()));
    for (std::size_t i = 0; i < size(); ++i) {
      if (unique) {
        grown.construct_back(std::move(items(block_)[i]));
      } else {
        grown.construct_back(items(block_)[i]);
      }
    }
    std::swap(block_, grown.block_);
  }

  Block* block_ = nullptr;
};

}  // namespace vandorelle::core
