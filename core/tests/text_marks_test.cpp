#include "core/text_marks.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vandorelle::core::text {
namespace {

// Every character the rule names is dropped, its neighbours kept; invalid
// UTF-8 goes too, and the offset of the first one found is where a field
// is cut.
TEST(TextMarksTest, UnsafeMarksAreDroppedAndFound) {
  const struct {
    std::string text;
    std::string kept;
    std::size_t first;
  } cases[] = {
      {"plain text", "plain text", 10},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC", 9},
      {"a\tb\r\nc", "abc", 1},
      {std::string("a\0b", 3), "ab", 1},
      {"a\x7F" "b\xC2\x85" "c", "abc", 1},
      {"x\xD8\x9C" "y", "xy", 1},                                      // U+061C
      {"x\xE2\x80\x8E\xE2\x80\x8Fy", "xy", 1},                        // U+200E, U+200F
      {"x\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAEy", "xy", 1},  // U+202A..U+202E
      {"x\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9y", "xy", 1},  // U+2066..U+2069
      {"x\xE2\x80\xA8y\xE2\x80\xA9", "xy", 1},                        // U+2028, U+2029
      {"\xEF\xBB\xBFx", "x", 0},                                      // U+FEFF
      {"x\xE2\x80\x8By\xE2\x81\xA0", "x\xE2\x80\x8By\xE2\x81\xA0", 8},  // U+200B, U+2060 stay
      {"ok\xC0\xAF" "x\xED\xA0\x80" "y\xE2\x80", "okxy", 2},          // overlong, surrogate, truncated
  };
  for (const auto& c : cases) {
    EXPECT_EQ(without_unsafe_marks(c.text), c.kept) << c.text;
    EXPECT_EQ(first_unsafe_mark(c.text), c.first) << c.text;
  }
}

}  // namespace
}  // namespace vandorelle::core::text
