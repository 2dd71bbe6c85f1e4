/*
 * Checks the JSON parser on its own, before a value is mapped to a model type. Accepted texts are
 * inspected as a tree of Value nodes that carry a kind, the decoded content and source positions.
 * Refused texts are compared by message, mostly together with line and column. describe() is
 * tested here too, because its wording ends up in type errors.
 */
#include "core/json_reader.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vandorelle::core::json_reader {
namespace {

TEST(JsonReader, KeepsPositionsOrderAndDuplicates) {
  auto value = parse("{\n  \"b\": [1, -2, 2.5e1],\n  \"a\": \"x\",\n  \"b\": null\n}");
  ASSERT_TRUE(value) << value.error().to_string();
  ASSERT_EQ(value->members.size(), 3u);
  EXPECT_EQ(value->members[0].key, "b");
  EXPECT_EQ(value->members[1].key, "a");
  EXPECT_EQ(value->members[2].key, "b");
  EXPECT_EQ(value->members[2].at.line, 4u);
  EXPECT_EQ(value->members[2].at.column, 3u);
  const Value& list = value->members[0].value;
  EXPECT_EQ(list.at.line, 2u);
  EXPECT_EQ(list.at.column, 8u);
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.items[0].kind, Kind::Unsigned);
  EXPECT_EQ(list.items[1].kind, Kind::Signed);
  EXPECT_EQ(list.items[1].signed_number, -2);
  EXPECT_EQ(list.items[2].kind, Kind::Float);
  EXPECT_EQ(list.items[2].float_number, 25.0);
  EXPECT_EQ(list.items[2].at.column, 16u);
  // `end` is the place of the closing brace, where a missing key gets reported.
  EXPECT_EQ(value->end.line, 5u);
  EXPECT_EQ(value->end.column, 1u);
}

TEST(JsonReader, DecodesStrings) {
  struct Case {
    std::string text, expected;
  };
  // Raw literals hand the backslashes to the parser, while the fourth row holds real UTF-8 that
  // must pass unchanged. The surrogate pair combines as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
  const Case cases[] = {
      {R"("a\"b\\c\/d\n\t")", "a\"b\\c/d\n\t"},
      {R"("\u00e9\u20AC")", "\u00e9\u20ac"},
      {R"("\ud83d\ude00")", "\U0001F600"},
      {"\"caf\u00e9 \U0001F600\"", "caf\u00e9 \U0001F600"},
      {R"("")", ""},
  };
  for (const auto& c : cases) {
    auto value = parse(c.text);
    ASSERT_TRUE(value) << c.text << ": " << value.error().to_string();
    EXPECT_EQ(value->string, c.expected) << c.text;
  }
}

TEST(JsonReader, NumbersKeepTheirKind) {
  struct Case {
    std::string text;
    Kind kind;
    std::string described;
  };
  // A whole number keeps an integer kind only while it fits 64 bits: 2^64 - 1 is still Unsigned,
  // one more becomes a Float. An exponent makes a Float even of a whole value, so 1e2 is described
  // as 100.0.
  const Case cases[] = {
      {"0", Kind::Unsigned, "integer `0`"},
      {"18446744073709551615", Kind::Unsigned, "integer `18446744073709551615`"},
      {"-9223372036854775808", Kind::Signed, "integer `-9223372036854775808`"},
      {"18446744073709551616", Kind::Float, "floating point `1.8446744073709552e+19`"},
      {"1.5", Kind::Float, "floating point `1.5`"},
      {"1e2", Kind::Float, "floating point `100.0`"},
      {"-0.0", Kind::Float, "floating point `-0.0`"},
  };
  for (const auto& c : cases) {
    auto value = parse(c.text);
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(value->kind, c.kind) << c.text;
    EXPECT_EQ(describe(*value), c.described) << c.text;
  }
}

TEST(JsonReader, SyntaxErrorsPointAtTheOffendingCharacter) {
  struct Case {
    std::string text, message;
    std::size_t line, column;
  };
  // Input that ends early is reported one past its last character, so `[1` gives column 3. A lone
  // surrogate is reported just after its escape. A number out of range is reported at its start, a
  // malformed one at the place where it goes wrong.
  const Case cases[] = {
      {"", "EOF while parsing a value", 1, 1},
      {"   \n  ", "EOF while parsing a value", 2, 3},
      {"{\"a\" 1}", "expected `:`", 1, 6},
      {"{\"a\":1,}", "trailing comma", 1, 8},
      {"[1,]", "trailing comma", 1, 4},
      {"[1 2]", "expected `,` or `]`", 1, 4},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
      {"{a:1}", "key must be a string", 1, 2},
      {"[1", "EOF while parsing a list", 1, 3},
      {"{\"a\":1", "EOF while parsing an object", 1, 7},
      {"\"abc", "EOF while parsing a string", 1, 5},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"\"\\x\"", "invalid escape", 1, 3},
      {"\"\\u12G4\"", "invalid escape", 1, 6},
      {"\"\\ud800\"", "lone leading surrogate in hex escape", 1, 8},
      {"\"\\udc00\"", "lone trailing surrogate in hex escape", 1, 8},
      {"\"\xff\"", "invalid UTF-8 in string", 1, 2},
      {"\"\xed\xa0\x80\"", "invalid UTF-8 in string", 1, 2},  // encoded surrogate
      {"\"\xc0\xaf\"", "invalid UTF-8 in string", 1, 2},      // overlong
      {"01", "invalid number", 1, 2},
      {"-", "invalid number", 1, 2},
      {"1.", "invalid number", 1, 3},
      {"1e+", "invalid number", 1, 4},
      {"+1", "expected value", 1, 1},
      {"1e999", "number out of range", 1, 1},
      {"tru", "EOF while parsing a value", 1, 4},
      {"nul1", "expected ident", 1, 4},
      {"{} x", "trailing characters", 1, 4},
      {"[1]\n\n  ]", "trailing characters", 3, 3},
  };
  for (const auto& c : cases) {
    auto value = parse(c.text);
    ASSERT_FALSE(value) << c.text;
    EXPECT_EQ(value.error(), (JsonError{c.message, c.line, c.column})) << c.text << " -> " << value.error().to_string();
  }
}

TEST(JsonReader, RefusesDeepNestingWithoutExhaustingTheStack) {
  for (char open : {'[', '{'}) {
    std::string text;
    // The brackets are never closed, so the expected message also shows that the limit stops the
    // parser before it reaches the end of input.
    for (int i = 0; i < 100000; ++i) text += open == '[' ? "[" : "{\"a\":";
    auto value = parse(text);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().message, "recursion limit exceeded");
  }
  // Exactly kMaxDepth levels are still accepted.
  std::string at_limit(kMaxDepth, '[');
  at_limit += std::string(kMaxDepth, ']');
  EXPECT_TRUE(parse(at_limit));
}

TEST(JsonReader, ErrorDisplayText) {
  EXPECT_EQ((JsonError{"missing field `imap`", 3, 7}).to_string(), "missing field `imap` at line 3 column 7");
}

TEST(JsonReader, DescribesValuesForTypeErrors) {
  struct Case {
    std::string text, described;
  };
  // Strings are escaped again, so a decoded `a"b` appears as `"a\"b"`. Sequences and maps are
  // named without their content.
  const Case cases[] = {
      {R"("abc")", R"(string "abc")"},
      {R"("a\"b")", R"(string "a\"b")"},
      {"5", "integer `5`"},
      {"-5", "integer `-5`"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"null", "null"},
      {"[]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& c : cases) {
    auto value = parse(c.text);
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(describe(*value), c.described);
  }
}

}  // namespace
}  // namespace vandorelle::core::json_reader
