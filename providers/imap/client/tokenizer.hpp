#pragma once
// Splits one complete response (its line or lines with their literals, as
// framed by ResponseReader) into IMAP values: atoms, numbers, quoted strings,
// literals, NIL and parenthesised lists. Knows nothing of response kinds.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vandorelle::providers::imap::client {

struct Value {
  enum class Kind : std::uint8_t { Atom, Number, String, Nil, List };
  Kind kind = Kind::Nil;
  std::string text;          // atoms, numbers (their digits) and strings
  std::uint64_t number = 0;  // numbers
  std::vector<Value> items;  // lists
};

// What went wrong, in a few words; the reader adds the bytes concerned.
using TokenError = std::string;
template <typename T>
using TokenResult = std::expected<T, TokenError>;

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view frame) : frame_(frame) {}

  // True at the line break that ends the response.
  bool at_end() const;
  bool peek(char c) const { return pos_ < frame_.size() && frame_[pos_] == c; }
  bool peek_digit() const { return pos_ < frame_.size() && frame_[pos_] >= '0' && frame_[pos_] <= '9'; }
  bool skip(char c);
  // One or more spaces.
  TokenResult<void> space();
  // An atom; a "[...]" part inside it (BODY[HEADER]) may hold spaces and parentheses.
  TokenResult<std::string_view> atom();
  TokenResult<std::uint32_t> number32();
  // Any value; lists nest at most kMaxDepth deep.
  TokenResult<Value> value();
  // An astring (atom characters and ']', quoted string or literal) as text;
  // brackets in it are plain characters, so "[Gmail]/Sent" and "a]b" both read whole.
  TokenResult<std::string> astring();
  // Everything up to the line break (resp-text).
  std::string_view rest_of_line();
  // The inside of "[...]" at the current position, nested brackets included.
  TokenResult<std::string_view> bracketed();
  // Fails unless the response ends here.
  TokenResult<void> end();

  static constexpr int kMaxDepth = 64;

 private:
  TokenResult<Value> value_at(int depth);
  TokenResult<Value> list(int depth);
  TokenResult<std::string> quoted();
  TokenResult<std::string> literal();
  std::size_t line_end() const;

  std::string_view frame_;
  std::size_t pos_ = 0;
};

}  // namespace vandorelle::providers::imap::client
