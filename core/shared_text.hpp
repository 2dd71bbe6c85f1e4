#pragma once
// An unchanging text held by a single pointer and shared by its copies, for
// the few texts (folder names) that a hundred thousand records repeat. It
// reads as a std::string; the empty text holds nothing.

#include <compare>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/shared_box.hpp"

namespace vandorelle::core {

class SharedText {
 public:
  SharedText() noexcept = default;
  SharedText(std::string text) {  // NOLINT(google-explicit-constructor)
    if (!text.empty()) text_ = std::move(text);
  }
  SharedText(std::string_view text) : SharedText(std::string(text)) {}  // NOLINT(google-explicit-constructor)
  SharedText(const char* text) : SharedText(std::string(text)) {}       // NOLINT(google-explicit-constructor)

  const std::string& str() const {
    static const std::string kEmpty;
    return text_ ? *text_ : kEmpty;
  }
  operator const std::string&() const { return str(); }                  // NOLINT(google-explicit-constructor)
  operator std::string_view() const { return str(); }                    // NOLINT(google-explicit-constructor)
  bool empty() const { return !text_; }
  std::size_t size() const { return str().size(); }
  // Whether both hold the very same text (not merely an equal one).
  bool shares_with(const SharedText& other) const { return text_.shares_with(other.text_); }

  friend bool operator==(const SharedText& a, const SharedText& b) { return a.str() == b.str(); }
  friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) { return a.str() <=> b.str(); }
  template <typename S>
    requires std::is_convertible_v<const S&, std::string_view> && (!std::is_same_v<S, SharedText>)
  friend bool operator==(const SharedText& a, const S& b) {
    return a.str() == std::string_view(b);
  }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

 private:
  SharedBox<std::string> text_;
};

}  // namespace vandorelle::core
