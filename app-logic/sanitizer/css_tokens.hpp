#pragma once
// A CSS tokenizer that reads style sheets and style attributes the way a
// browser's style engine does (strings and their escapes, comments, escaped
// names, url tokens, functions, at-keywords), over UTF-8 bytes. The CSS
// filter judges what it reads, so that no piece of CSS can mean one thing to
// the filter and another to the engine that shows the message.

#include <cstddef>
#include <string>
#include <string_view>

namespace vandorelle::app_logic::sanitizer {

enum class CssTokenKind {
  Whitespace,
  Ident,
  Function,   // a name followed by "(": `value` is the name
  AtKeyword,  // `value` is the name after "@"
  Hash,       // `value` is the name after "#"
  String,
  BadString,  // a string a line break ends
  Url,        // url(...) with an unquoted argument: `value` is the URL
  BadUrl,
  Number,
  Percentage,
  Dimension,  // `value` is the number as written and its unit
  Cdo,        // "<!--"
  Cdc,        // "-->"
  Delim,      // any other single character, "(", ")", ";", "{", "}" included
};

struct CssToken {
  CssTokenKind kind = CssTokenKind::Delim;
  // Where the token stands in the input, comments before it not included.
  std::size_t begin = 0;
  std::size_t end = 0;
  // Escapes decoded, letters as written.
  std::string value;
};

class CssTokenizer {
 public:
  explicit CssTokenizer(std::string_view css) : css_(css) {}

  // Reads the next token into `token`; false at the end of the input.
  bool next(CssToken& token);

 private:
  // The byte at `i`, or -1 past the end.
  int at(std::size_t i) const { return i < css_.size() ? static_cast<unsigned char>(css_[i]) : -1; }
  bool valid_escape(std::size_t i) const;
  bool starts_ident(std::size_t i) const;
  bool starts_number(std::size_t i) const;

  void skip_comments();
  void skip_whitespace();
  void consume_escape(std::string& out);
  void consume_name(std::string& out);
  CssTokenKind consume_string(std::string& out);
  CssTokenKind consume_numeric(std::string& out);
  CssTokenKind consume_ident_like(std::string& out);
  CssTokenKind consume_url(std::string& out);
  void consume_bad_url_rest();
  CssTokenKind consume_token(std::string& out);

  std::string_view css_;
  std::size_t pos_ = 0;
};

}  // namespace vandorelle::app_logic::sanitizer
