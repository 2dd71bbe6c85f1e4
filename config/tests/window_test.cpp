/*
 * Checks the window geometry file through its store: a missing file, the exact text written,
 * reading it back, and the error for each kind of bad content. Tests that need particular content
 * write it straight to the store's path and then load it.
 */
#include "config/window.hpp"

#include <gtest/gtest.h>

#include "config/tests/test_env.hpp"

namespace vandorelle::config::window {
namespace {

using testing::read_text;
using testing::write_text;

class WindowFile : public ::testing::Test {
 protected:
  // Declared before the store because members are initialized in order and the store's path is
  // built from this directory.
  testing::ScratchDir dir;
  WindowStore store = WindowStore::create(dir.path() / "window.json");
};

TEST_F(WindowFile, MissingFileIsNone) {
  auto geometry = store.load();
  ASSERT_TRUE(geometry);
  EXPECT_FALSE(*geometry);
}

TEST_F(WindowFile, RoundTripAndWrittenText) {
  // Covers negative positions and the largest unsigned 32-bit width, which would not survive a
  // signed 32-bit conversion.
  const WindowGeometry geometry{-1920, -8, 4294967295u, 900, true};
  ASSERT_TRUE(store.save(geometry));
  EXPECT_EQ(read_text(store.path()),
            "{\n  \"x\": -1920,\n  \"y\": -8,\n  \"width\": 4294967295,\n  \"height\": 900,\n  \"maximized\": true\n}");
  auto loaded = store.load();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(**loaded, geometry);

  // The reader also accepts an array, matching its elements to the fields in order.
  write_text(store.path(), "[1, 2, 3, 4, false]");
  loaded = store.load();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(**loaded, (WindowGeometry{1, 2, 3, 4, false}));
}

TEST_F(WindowFile, EveryKeyIsRequiredAndTyped) {
  struct Case {
    std::string text, message;
  };
  // Value errors point at the first character of the value, such as column 6 in {"x":2147483648},
  // one above the i32 maximum. A missing field or element is reported at the closing bracket:
  // column 12 for "[1, 2, 3, 4]".
  const Case cases[] = {
      {R"({"x":0,"y":0,"width":1,"height":1})", "missing field `maximized` at line 1 column 34"},
      {"[1, 2, 3, 4]", "invalid length 4, expected struct WindowGeometry with 5 elements at line 1 column 12"},
      {R"({"x":2147483648})", "invalid value: integer `2147483648`, expected i32 at line 1 column 6"},
      {R"({"x":0,"y":0,"width":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 22"},
      {R"({"x":0,"y":0,"width":1,"height":1,"maximized":1})",
       "invalid type: integer `1`, expected a boolean at line 1 column 47"},
      {"null", "invalid type: null, expected struct WindowGeometry at line 1 column 1"},
  };
  for (const auto& c : cases) {
    write_text(store.path(), c.text);
    auto loaded = store.load();
    ASSERT_FALSE(loaded) << c.text;
    EXPECT_EQ(loaded.error().to_string(), "config (de)serialization error: " + c.message);
  }
}

}  // namespace
}  // namespace vandorelle::config::window
