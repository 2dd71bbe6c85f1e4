#pragma once
// 128-bit identifiers: random version-4 generation and the text forms accounts use.

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vandorelle::core {

class Uuid {
 public:
  constexpr Uuid() = default;
  explicit constexpr Uuid(std::array<std::uint8_t, 16> bytes) : bytes_(bytes) {}

  // A random version-4 (RFC 4122 variant) identifier from the system's
  // cryptographically strong random source.
  static Uuid new_v4();

  // Accepts the hyphenated form, 32 hex digits, the hyphenated form in braces,
  // or "urn:uuid:" followed by the hyphenated form; hex digits in either case.
  // The error text explains why the text is not a UUID.
  static std::expected<Uuid, std::string> parse(std::string_view text);

  // Hyphenated lower-case form, 36 characters (8-4-4-4-12).
  std::string to_string() const;

  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
  bool is_nil() const;

  friend constexpr bool operator==(const Uuid&, const Uuid&) = default;
  friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

// Fills `out` from the system random source (getrandom); aborts only when the
// kernel cannot supply randomness at all.
void random_bytes(std::uint8_t* out, std::size_t len);

}  // namespace vandorelle::core
