/*
 * Reads JSON in two stages. Parser walks the text once and builds a tree of values that remember
 * where they began; the read_ functions then check a value's kind and range and hand out plain C++
 * data. Both stages stop at the first failure and pass it up as a JsonError carrying its place in
 * the source, so checks made after parsing can still point into the text. Records go through
 * read_record, which matches a caller's field table against an object by key or an array by
 * position, and the callbacks in that table do the storing.
 */
#include "core/json_reader.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <utility>

namespace vandorelle::core::json_reader {

std::string JsonError::to_string() const { return fmt::format("{} at line {} column {}", message, line, column); }

JsonError error_at(Position where, std::string message) {
  return JsonError{std::move(message), where.line, where.column};
}

namespace {

// Exactly the four characters JSON allows between tokens; std::isspace would let form feed and
// vertical tab through as well.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expects a code point that is neither a surrogate nor above 0x10FFFF; parse_unicode_escape makes
// sure of that. 0xE9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give the bytes C3 A9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it
// is malformed (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8_sequence_length(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t len = 0;
  std::uint32_t cp = 0;
  // ASCII bytes also end in the 0 below, so the caller deals with them first. 0xC0 and 0xC1 could
  // begin nothing but overlong forms, and bytes from 0xF5 up would pass U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The lead byte alone cannot rule these out: E0 80 AF decodes to 0x2F, which fits in one byte,
  // and ED A0 80 decodes to the surrogate 0xD800.
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  if (overlong || surrogate || cp > 0x10FFFF) return 0;
  return len;
}

// Recursive descent over one cursor that the methods share. On success the cursor stands past what
// was read; on a syntax error it stays where the problem was found, which is where error() takes
// its position from. The text is viewed, not copied, and must outlive the parser, but strings are
// copied into the tree, so the tree does not depend on it.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::expected<Value, JsonError> document() {
    auto value = parse_value(0);
    if (!value) return value;
    skip_space();
    if (!at_end()) return std::unexpected(error("trailing characters"));
    return value;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;

  bool at_end() const { return pos_ >= text_.size(); }
  // Both peek() and advance() need at_end() to be false, since neither checks it.
  char peek() const { return text_[pos_]; }
  // Columns count bytes from 1, so a two-byte character moves the column by two.
  Position here() const { return Position{line_, pos_ - line_start_ + 1}; }
  JsonError error(std::string message) const { return error_at(here(), std::move(message)); }

  // Line breaks are counted here and nowhere else, so code that moves pos_ directly must know that
  // it passes no newline.
  void advance() {
    if (text_[pos_] == '\n') {
      ++line_;
      line_start_ = pos_ + 1;
    }
    ++pos_;
  }

  void skip_space() {
    while (!at_end() && is_space(peek())) advance();
  }

  // `depth` is the number of containers already open around this value, 0 for the document's own.
  // On failure the partly built value is dropped and the error goes up unchanged.
  std::expected<Value, JsonError> parse_value(std::size_t depth) {
    skip_space();
    if (at_end()) return std::unexpected(error("EOF while parsing a value"));
    Value value;
    value.at = here();
    std::expected<void, JsonError> done;
    switch (peek()) {
      case '{':
        done = parse_object(value, depth + 1);
        break;
      case '[':
        done = parse_array(value, depth + 1);
        break;
      case '"':
        value.kind = Kind::String;
        done = parse_string(value.string);
        break;
      case 't':
        done = parse_literal("true", value, Kind::Bool, true);
        break;
      case 'f':
        done = parse_literal("false", value, Kind::Bool, false);
        break;
      case 'n':
        done = parse_literal("null", value, Kind::Null, false);
        break;
      default:
        if (peek() == '-' || is_digit(peek())) {
          done = parse_number(value);
        } else {
          return std::unexpected(error("expected value"));
        }
    }
    if (!done) return std::unexpected(std::move(done.error()));
    return value;
  }

  // Stops at the first character that differs, so `trux` fails at the x. What follows the word is
  // left to the caller: in `nullx` the word is accepted and the x is then refused as trailing text
  // or as a missing comma.
  std::expected<void, JsonError> parse_literal(std::string_view word, Value& value, Kind kind, bool boolean) {
    for (char expected : word) {
      if (at_end()) return std::unexpected(error("EOF while parsing a value"));
      if (peek() != expected) return std::unexpected(error("expected ident"));
      advance();
    }
    value.kind = kind;
    value.boolean = boolean;
    return {};
  }

  std::expected<void, JsonError> enter(std::size_t depth) {
    // Checked with the cursor still on the bracket, so that the error points at it. The limit
    // bounds the recursion, and with it the stack that deeply nested input can use.
    if (depth > kMaxDepth) return std::unexpected(error("recursion limit exceeded"));
    advance();  // the opening bracket
    skip_space();
    return {};
  }

  // After an element: a comma (not followed by the closing bracket) or the close.
  // Returns true when the container is closed.
  std::expected<bool, JsonError> next_or_close(char close, const char* eof_text, const char* expect_text) {
    skip_space();
    if (at_end()) return std::unexpected(error(eof_text));
    if (peek() == close) {
      advance();
      return true;
    }
    if (peek() != ',') return std::unexpected(error(expect_text));
    advance();
    skip_space();
    // `[1,]` is refused at the bracket in column 4. If the text ends after the comma, the next
    // element's reader reports that.
    if (!at_end() && peek() == close) return std::unexpected(error("trailing comma"));
    return false;
  }

  struct Brackets {
    char close;
    const char* eof_text;
    const char* expect_text;
  };

  // The elements of an array or object up to its closing bracket; `element`
  // reads one element and stores it into `value`.
  template <typename F>
  std::expected<void, JsonError> parse_container(Value& value, std::size_t depth, const Brackets& brackets, F element) {
    if (auto entered = enter(depth); !entered) return entered;
    // Without this test, text ending right after the bracket would reach the element reader and,
    // in an array, be reported as a missing value.
    if (at_end()) return std::unexpected(error(brackets.eof_text));
    if (peek() == brackets.close) {
      value.end = here();
      advance();
      return {};
    }
    while (true) {
      if (auto read = element(); !read) return read;
      skip_space();
      // Set after each element because it is not yet known whether the container closes here. The
      // last setting stands, on the closing bracket, and read_record reports missing fields there.
      value.end = here();
      auto closed = next_or_close(brackets.close, brackets.eof_text, brackets.expect_text);
      if (!closed) return std::unexpected(std::move(closed.error()));
      if (*closed) return {};
    }
  }

  std::expected<void, JsonError> parse_array(Value& value, std::size_t depth) {
    value.kind = Kind::Array;
    return parse_container(value, depth, {']', "EOF while parsing a list", "expected `,` or `]`"},
                           [&]() -> std::expected<void, JsonError> {
                             auto item = parse_value(depth);
                             if (!item) return std::unexpected(std::move(item.error()));
                             value.items.push_back(std::move(*item));
                             return {};
                           });
  }

  std::expected<void, JsonError> parse_object(Value& value, std::size_t depth) {
    value.kind = Kind::Object;
    return parse_container(value, depth, {'}', "EOF while parsing an object", "expected `,` or `}`"},
                           [&]() -> std::expected<void, JsonError> {
                             auto member = parse_member(depth);
                             if (!member) return std::unexpected(std::move(member.error()));
                             // Members keep their order in the text and repeated keys are kept
                             // too; read_record_object is what refuses a duplicate.
                             value.members.push_back(std::move(*member));
                             return {};
                           });
  }

  std::expected<Member, JsonError> parse_member(std::size_t depth) {
    if (at_end()) return std::unexpected(error("EOF while parsing an object"));
    if (peek() != '"') return std::unexpected(error("key must be a string"));
    Member member;
    member.at = here();
    if (auto key = parse_string(member.key); !key) return std::unexpected(std::move(key.error()));
    skip_space();
    if (at_end()) return std::unexpected(error("EOF while parsing an object"));
    if (peek() != ':') return std::unexpected(error("expected `:`"));
    advance();
    auto value = parse_value(depth);
    if (!value) return std::unexpected(std::move(value.error()));
    member.value = std::move(*value);
    return member;
  }

  // Appends to `out`, so callers pass an empty string. The cursor must be on the opening quote.
  // Since escapes and raw bytes are both checked, what is appended is valid UTF-8.
  std::expected<void, JsonError> parse_string(std::string& out) {
    advance();  // opening quote
    while (true) {
      if (at_end()) return std::unexpected(error("EOF while parsing a string"));
      const char c = peek();
      if (c == '"') {
        advance();
        return {};
      }
      if (c == '\\') {
        if (auto escaped = parse_escape(out); !escaped) return escaped;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
      } else if (static_cast<unsigned char>(c) < 0x80) {
        out += c;
        advance();
      } else {
        const std::size_t len = utf8_sequence_length(text_.substr(pos_));
        if (len == 0) return std::unexpected(error("invalid UTF-8 in string"));
        out.append(text_.substr(pos_, len));
        pos_ += len;  // no line break inside a multi-byte sequence
      }
    }
  }

  std::expected<void, JsonError> parse_escape(std::string& out) {
    advance();  // backslash
    if (at_end()) return std::unexpected(error("EOF while parsing a string"));
    const char c = peek();
    char simple = 0;
    switch (c) {
      case '"':
        simple = '"';
        break;
      case '\\':
        simple = '\\';
        break;
      case '/':
        simple = '/';
        break;
      case 'b':
        simple = '\b';
        break;
      case 'f':
        simple = '\f';
        break;
      case 'n':
        simple = '\n';
        break;
      case 'r':
        simple = '\r';
        break;
      case 't':
        simple = '\t';
        break;
      case 'u':
        break;
      default:
        return std::unexpected(error("invalid escape"));
    }
    advance();
    if (simple != 0) {
      out += simple;
      return {};
    }
    return parse_unicode_escape(out);
  }

  // Four digits make one 16-bit unit: "00e9" gives 0xE9. The cursor ends after the last digit,
  // where a second escape may begin.
  std::expected<std::uint32_t, JsonError> read_hex4() {
    std::uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return std::unexpected(error("EOF while parsing a string"));
      const int digit = hex_digit(peek());
      if (digit < 0) return std::unexpected(error("invalid escape"));
      unit = (unit << 4) | static_cast<std::uint32_t>(digit);
      advance();
    }
    return unit;
  }

  // After "\u": one code unit, or a surrogate pair written as two escapes.
  std::expected<void, JsonError> parse_unicode_escape(std::string& out) {
    auto first = read_hex4();
    if (!first) return std::unexpected(std::move(first.error()));
    std::uint32_t cp = *first;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return std::unexpected(error("lone trailing surrogate in hex escape"));
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (text_.substr(pos_, 2) != "\\u") return std::unexpected(error("lone leading surrogate in hex escape"));
      advance();
      advance();
      auto second = read_hex4();
      if (!second) return std::unexpected(std::move(second.error()));
      if (*second < 0xDC00 || *second > 0xDFFF) {
        return std::unexpected(error("lone leading surrogate in hex escape"));
      }
      // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200, which is
      // 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
    }
    append_utf8(out, cp);
    return {};
  }

  void skip_digits() {
    while (!at_end() && is_digit(peek())) advance();
  }

  // Strict JSON number grammar; the text is then converted as a whole.
  std::expected<void, JsonError> parse_number(Value& value) {
    const std::size_t start = pos_;
    // Kept because a range error is found after the cursor has left the number and should still
    // point at its start.
    const Position at = here();
    const bool negative = peek() == '-';
    if (negative) advance();
    if (at_end() || !is_digit(peek())) return std::unexpected(error("invalid number"));
    // A leading zero must stand alone before a fraction or exponent: 0, -0 and 0.5 pass, 01 fails
    // at the 1.
    if (peek() == '0') {
      advance();
      if (!at_end() && is_digit(peek())) return std::unexpected(error("invalid number"));
    } else {
      skip_digits();
    }
    bool integral = true;
    if (!at_end() && peek() == '.') {
      integral = false;
      advance();
      if (at_end() || !is_digit(peek())) return std::unexpected(error("invalid number"));
      skip_digits();
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      // An exponent makes the number a double even when its value is whole, so 1e5 is later
      // refused by read_unsigned.
      integral = false;
      advance();
      if (!at_end() && (peek() == '+' || peek() == '-')) advance();
      if (at_end() || !is_digit(peek())) return std::unexpected(error("invalid number"));
      skip_digits();
    }
    return convert_number(text_.substr(start, pos_ - start), negative, integral, at, value);
  }

  // The grammar has been checked, so what can still fail is the range. 18446744073709551615 fits
  // and stays Unsigned; one more makes from_chars report an error and the number goes on to the
  // double conversion, as does an integer below -9223372036854775808.
  static std::expected<void, JsonError> convert_number(std::string_view digits, bool negative, bool integral,
                                                       Position at, Value& value) {
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    if (integral && !negative) {
      if (std::from_chars(first, last, value.unsigned_number).ec == std::errc{}) {
        value.kind = Kind::Unsigned;
        return {};
      }
    } else if (integral) {
      if (std::from_chars(first, last, value.signed_number).ec == std::errc{}) {
        value.kind = Kind::Signed;
        return {};
      }
    }
    // Fractions, exponents and integers beyond 64 bits are kept as doubles.
    const auto result = std::from_chars(first, last, value.float_number);
    if (result.ec != std::errc{} || !std::isfinite(value.float_number)) {
      return std::unexpected(error_at(at, "number out of range"));
    }
    value.kind = Kind::Float;
    return {};
  }
};

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// Shortest text that reads back as the same double, always with a fraction
// or an exponent so that it does not look like an integer.
std::string float_text(double d) {
  std::string s = fmt::format("{}", d);
  // A whole number printed as 3 becomes 3.0, while 1e+30 stays as it is. The n in the set leaves
  // inf and nan without a suffix.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::expected<Value, JsonError> parse(std::string_view text) { return Parser(text).document(); }

std::string describe(const Value& value) {
  switch (value.kind) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return value.boolean ? "boolean `true`" : "boolean `false`";
    case Kind::Unsigned:
      return fmt::format("integer `{}`", value.unsigned_number);
    case Kind::Signed:
      return fmt::format("integer `{}`", value.signed_number);
    case Kind::Float:
      return fmt::format("floating point `{}`", float_text(value.float_number));
    case Kind::String:
      return "string " + quoted(value.string);
    case Kind::Array:
      return "sequence";
    case Kind::Object:
      return "map";
  }
  return "value";
}

JsonError invalid_type(const Value& value, std::string_view expected) {
  return error_at(value.at, fmt::format("invalid type: {}, expected {}", describe(value), expected));
}

Read<std::string> read_string(const Value& value) {
  if (value.kind != Kind::String) return std::unexpected(invalid_type(value, "a string"));
  return value.string;
}

Read<bool> read_bool(const Value& value) {
  if (value.kind != Kind::Bool) return std::unexpected(invalid_type(value, "a boolean"));
  return value.boolean;
}

namespace {

JsonError invalid_value(const Value& value, std::string_view type_name) {
  return error_at(value.at, fmt::format("invalid value: {}, expected {}", describe(value), type_name));
}

}  // namespace

Read<std::uint64_t> read_unsigned(const Value& value, std::string_view type_name, std::uint64_t max) {
  // A negative integer is still an integer, so it is reported as a bad value and not as a bad
  // type. A double is a bad type even when whole, such as 1.0.
  if (value.kind == Kind::Signed) return std::unexpected(invalid_value(value, type_name));
  if (value.kind != Kind::Unsigned) return std::unexpected(invalid_type(value, type_name));
  if (value.unsigned_number > max) return std::unexpected(invalid_value(value, type_name));
  return value.unsigned_number;
}

Read<std::int64_t> read_signed(const Value& value, std::string_view type_name, std::int64_t min, std::int64_t max) {
  if (value.kind == Kind::Unsigned) {
    // Compared as unsigned, because a number above the signed maximum would turn negative if cast
    // first. This branch tests max alone and the one below tests min alone, so min must not be
    // above zero nor max below it.
    if (value.unsigned_number > static_cast<std::uint64_t>(max)) {
      return std::unexpected(invalid_value(value, type_name));
    }
    return static_cast<std::int64_t>(value.unsigned_number);
  }
  if (value.kind != Kind::Signed) return std::unexpected(invalid_type(value, type_name));
  if (value.signed_number < min) return std::unexpected(invalid_value(value, type_name));
  return value.signed_number;
}

// One name gives `A`, two give `A` or `B`, three give one of `A`, `B`, `C`.
std::string expected_names(std::span<const std::string_view> names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

JsonError unknown_variant(Position where, std::string_view text, std::span<const std::string_view> names) {
  return error_at(where, fmt::format("unknown variant `{}`, expected {}", text, expected_names(names)));
}

namespace {

Read<std::size_t> variant_index(Position where, std::string_view text, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return i;
  }
  return std::unexpected(unknown_variant(where, text, names));
}

}  // namespace

// Accepts the name as a string or as the single key of an object whose value is null. The index
// returned is the name's place in `names`, matched exactly, including case.
Read<std::size_t> read_unit_variant(const Value& value, std::string_view enum_name,
                                    std::span<const std::string_view> names) {
  if (value.kind == Kind::String) return variant_index(value.at, value.string, names);
  if (value.kind != Kind::Object) return std::unexpected(invalid_type(value, fmt::format("enum {}", enum_name)));
  if (value.members.size() != 1) {
    // An empty object has no key to point at, so its closing brace is used; otherwise the second
    // key is the first one too many.
    const Position where = value.members.empty() ? value.end : value.members[1].at;
    return std::unexpected(
        error_at(where, fmt::format("invalid length {}, expected map with a single key", value.members.size())));
  }
  const Member& member = value.members[0];
  auto index = variant_index(member.at, member.key, names);
  // The name is checked first: with Foo not among the names, {"Foo": 1} is reported as an unknown
  // variant, not for its 1.
  if (index && !member.value.is_null()) return std::unexpected(invalid_type(member.value, "unit"));
  return index;
}

namespace {

// Callbacks run in the order of the text, not of the table, and missing fields are looked for once
// everything present has been read. An optional field that is absent gets no callback, which
// leaves its target as the caller set it.
Read<void> read_record_object(const Value& value, std::span<const Field> fields) {
  std::vector<bool> seen(fields.size(), false);
  for (const Member& member : value.members) {
    std::size_t i = 0;
    while (i < fields.size() && fields[i].key != member.key) ++i;
    if (i == fields.size()) continue;  // not ours: skipped
    // Tested before the callback runs, so the second value does not overwrite the first. Unknown
    // keys may repeat, as they were skipped above.
    if (seen[i]) return std::unexpected(error_at(member.at, fmt::format("duplicate field `{}`", member.key)));
    seen[i] = true;
    if (auto read = fields[i].read(member.value); !read) return read;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && !fields[i].optional) {
      return std::unexpected(error_at(value.end, fmt::format("missing field `{}`", fields[i].key)));
    }
  }
  return {};
}

// Elements go to fields by position. With four required fields and two elements, both are read,
// then the third field fails with "invalid length 2" at the closing bracket.
Read<void> read_record_array(const Value& value, const RecordShape& shape, std::span<const Field> fields) {
  const std::size_t count = value.items.size();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i < count) {
      if (auto read = fields[i].read(value.items[i]); !read) return read;
    } else if (!fields[i].optional_at_array_end) {
      return std::unexpected(
          error_at(value.end, fmt::format("invalid length {}, expected {}", count, shape.length_text)));
    }
  }
  // Surplus elements are noticed after the fields have been filled, and the error points at the
  // first of them: five elements for four fields gives items[4].
  if (count > fields.size()) {
    return std::unexpected(error_at(value.items[fields.size()].at,
                                    fmt::format("invalid length {}, expected {}", count, shape.length_text)));
  }
  return {};
}

}  // namespace

// On failure some targets may already have been written, so the caller has to discard its record,
// as the readers in json_form.cpp do.
Read<void> read_record(const Value& value, const RecordShape& shape, std::span<const Field> fields) {
  if (value.kind == Kind::Object) return read_record_object(value, fields);
  if (value.kind == Kind::Array) return read_record_array(value, shape, fields);
  return std::unexpected(invalid_type(value, shape.expecting));
}

}  // namespace vandorelle::core::json_reader
