#pragma once
// An optional value held by a single pointer, for record fields that are
// absent for most records (nothing beyond the pointer). Copies share the
// value; it is replaced, never changed in place, so a copy never sees a
// change made through another. The count is atomic, so records built on one
// thread can be read and dropped on another.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vandorelle::core {

template <typename T>
class SharedBox {
 public:
  SharedBox() noexcept = default;
  SharedBox(std::nullopt_t) noexcept {}  // NOLINT(google-explicit-constructor)
  template <typename U = T>
    requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::remove_cvref_t<U>, SharedBox>) &&
             (!std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t>) &&
             (!std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>)
  SharedBox(U&& value) : block_(new Block{{1}, T(std::forward<U>(value))}) {}  // NOLINT
  SharedBox(const std::optional<T>& value) {                                    // NOLINT
    if (value) block_ = new Block{{1}, *value};
  }
  SharedBox(std::optional<T>&& value) {  // NOLINT(google-explicit-constructor)
    if (value) block_ = new Block{{1}, std::move(*value)};
  }
  SharedBox(const SharedBox& other) noexcept : block_(other.block_) {
    if (block_ != nullptr) block_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedBox(SharedBox&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedBox& operator=(SharedBox other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedBox() { reset(); }

  bool has_value() const { return block_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return block_->value; }
  const T* operator->() const { return &block_->value; }
  const T* get() const { return block_ != nullptr ? &block_->value : nullptr; }
  const T& value() const {
    if (block_ == nullptr) throw std::bad_optional_access();
    return block_->value;
  }
  template <typename U>
  T value_or(U&& fallback) const {
    return block_ != nullptr ? block_->value : static_cast<T>(std::forward<U>(fallback));
  }
  // A view of a text value, none when absent.
  auto to_view() const -> std::optional<std::basic_string_view<typename T::value_type>>
    requires requires { typename T::traits_type; }
  {
    if (block_ == nullptr) return std::nullopt;
    return std::basic_string_view<typename T::value_type>(block_->value);
  }
  // Whether both hold the very same value (not merely an equal one).
  bool shares_with(const SharedBox& other) const { return block_ != nullptr && block_ == other.block_; }
  std::optional<T> to_optional() const { return block_ != nullptr ? std::optional<T>(block_->value) : std::nullopt; }

  void reset() noexcept {
    if (block_ != nullptr && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
    block_ = nullptr;
  }
  template <typename... Args>
  const T& emplace(Args&&... args) {
    *this = SharedBox(T(std::forward<Args>(args)...));
    return block_->value;
  }

  friend bool operator==(const SharedBox& a, const SharedBox& b) {
    if (a.block_ == b.block_) return true;
    return a.has_value() && b.has_value() && *a == *b;
  }
  friend bool operator==(const SharedBox& a, std::nullopt_t) { return !a.has_value(); }
  friend bool operator==(const SharedBox& a, const std::optional<T>& b) {
    return a.has_value() == b.has_value() && (!b || *a == *b);
  }
  template <typename U>
    requires std::is_constructible_v<T, const U&> && (!std::is_same_v<U, SharedBox>) &&
             (!std::is_same_v<U, std::optional<T>>) && (!std::is_same_v<U, std::nullopt_t>)
  friend bool operator==(const SharedBox& a, const U& b) {
    return a.has_value() && *a == b;
  }

 private:
  struct Block {
    std::atomic<std::uint32_t> refs;
    T value;
  };
  Block* block_ = nullptr;
};

}  // namespace vandorelle::core
