#pragma once
// A small JSON reader that keeps positions. Record readers need the line and
// column of every value to report where a field went wrong, need duplicate
// keys kept (to refuse them), and need to know whether a number was an
// integer; general-purpose JSON libraries drop some of that.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandorelle::core::json_reader {

// Deeper nesting than this is refused: input comes from files and columns we
// do not control, and the reader and the tree are recursive.
inline constexpr std::size_t kMaxDepth = 128;

struct Position {
  std::size_t line = 1;    // 1-based
  std::size_t column = 1;  // 1-based, counted in bytes
};

struct JsonError {
  std::string message;
  std::size_t line = 1;
  std::size_t column = 1;

  // "{message} at line {line} column {column}"
  std::string to_string() const;
  friend bool operator==(const JsonError&, const JsonError&) = default;
};

JsonError error_at(Position where, std::string message);

enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

struct Member;

struct Value {
  Kind kind = Kind::Null;
  Position at;   // first character of the value
  Position end;  // closing bracket or brace of an array or object
  bool boolean = false;
  std::uint64_t unsigned_number = 0;  // Kind::Unsigned: a non-negative integer
  std::int64_t signed_number = 0;     // Kind::Signed: a negative integer
  double float_number = 0;            // Kind::Float: fraction, exponent or too large for 64 bits
  std::string string;
  std::vector<Value> items;     // Kind::Array
  std::vector<Member> members;  // Kind::Object, in text order, duplicates kept

  bool is_null() const { return kind == Kind::Null; }
};

struct Member {
  std::string key;
  Position at;  // the key's opening quote
  Value value;
};

// Parses a whole text: one value with only white space around it.
std::expected<Value, JsonError> parse(std::string_view text);

// How a value shows in a type error: `string "abc"`, `integer `5``,
// `floating point `1.5``, `boolean `true``, `null`, `sequence`, `map`.
std::string describe(const Value& value);

// "invalid type: {found}, expected {expected}" at the value.
JsonError invalid_type(const Value& value, std::string_view expected);

// ---- Typed readers over a parsed value; every error points at the value. ----

template <typename T>
using Read = std::expected<T, JsonError>;

Read<std::string> read_string(const Value& value);
Read<bool> read_bool(const Value& value);
// An integer within [0, max]; `type_name` ("u8", "u16", ...) names it in errors.
Read<std::uint64_t> read_unsigned(const Value& value, std::string_view type_name, std::uint64_t max);
// An integer within [min, max].
Read<std::int64_t> read_signed(const Value& value, std::string_view type_name, std::int64_t min, std::int64_t max);

// null reads as none, anything else through `read`.
template <typename F>
auto read_nullable(const Value& value, F read) -> Read<std::optional<typename decltype(read(value))::value_type>> {
  using T = typename decltype(read(value))::value_type;
  if (value.is_null()) return std::optional<T>{};
  auto item = read(value);
  if (!item) return std::unexpected(std::move(item.error()));
  return std::optional<T>{std::move(*item)};
}

template <typename F>
auto read_list(const Value& value, F read) -> Read<std::vector<typename decltype(read(value))::value_type>> {
  using T = typename decltype(read(value))::value_type;
  if (value.kind != Kind::Array) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<T> out;
  out.reserve(value.items.size());
  for (const Value& item : value.items) {
    auto read_item = read(item);
    if (!read_item) return std::unexpected(std::move(read_item.error()));
    out.push_back(std::move(*read_item));
  }
  return out;
}

// The accepted names of an enumeration as error texts list them:
// "`A`", "`A` or `B`", or "one of `A`, `B`, `C`".
std::string expected_names(std::span<const std::string_view> names);
// "unknown variant `{text}`, expected {names}"
JsonError unknown_variant(Position where, std::string_view text, std::span<const std::string_view> names);

// An enumeration of plain names: the name as a string, or an object with the
// name as its single key and null as the value. Returns the index in `names`.
Read<std::size_t> read_unit_variant(const Value& value, std::string_view enum_name,
                                    std::span<const std::string_view> names);

// One field of a record: how to read its value, and whether it may be left out.
struct Field {
  std::string_view key;
  bool optional = false;               // may be absent from the object form
  bool optional_at_array_end = false;  // may be missing at the end of the array form
  std::function<Read<void>(const Value&)> read;
};

struct RecordShape {
  std::string_view expecting;    // "struct Account"
  std::string_view length_text;  // "struct Account with 9 elements"
};

// A record as an object (keys in any order, unknown keys skipped, a repeated
// key refused, required keys checked in field order) or as an array of its
// values in field order. Absent optional fields are left untouched, so the
// target should hold its defaults beforehand.
Read<void> read_record(const Value& value, const RecordShape& shape, std::span<const Field> fields);

// A Field::read that stores what `read` yields into `target`.
template <typename T, typename F>
std::function<Read<void>(const Value&)> into(T& target, F read) {
  return [&target, read](const Value& value) -> Read<void> {
    auto item = read(value);
    if (!item) return std::unexpected(std::move(item.error()));
    target = std::move(*item);
    return {};
  };
}

}  // namespace vandorelle::core::json_reader
