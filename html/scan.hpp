#pragma once
// A linear, allocation-free pass over untrusted HTML that reads tags the way
// the HTML tokenizer does: comments ("<!-->", "<!--->" and "--!>" included),
// quoted attribute values, raw-text and RCDATA elements, and SVG and MathML
// content, where title, style and the like hold markup rather than text.
// It sizes a document before the tree builder sees it, and lets the callers
// render text from documents too large or too hostile for the tree builder.

#include <gumbo.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace vandorelle::html {

// HTML's ASCII whitespace: space, tab, line feed, form feed, carriage return.
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

enum class TokenKind {
  Text,     // character data, entities not decoded
  RawText,  // the content of script, style, title, textarea and their kind
  StartTag,
  EndTag,
};

struct Token {
  TokenKind kind;
  std::size_t offset;     // where the token starts in the input
  std::string_view text;  // texts: the characters; tags: the whole tag, "<" to ">"
  std::string_view name;  // tags: the name as written
  GumboTag tag = GUMBO_TAG_UNKNOWN;
  std::size_t attributes = 0;
  bool self_closing = false;
  bool foreign = false;  // read inside SVG or MathML
};

// Calls `on_token` for each token in document order; stops when it returns
// false. Comments, doctypes and processing instructions give no token. A tag
// cut off by the end of the input gives none either, as in HTML.
void scan(std::string_view html, const std::function<bool(const Token&)>& on_token);

// The raw value (entities not decoded) of the first attribute of a start tag
// called `name` (lower case); an attribute without a value gives "".
std::optional<std::string_view> attribute(const Token& tag, std::string_view name);

bool ascii_iequals(std::string_view a, std::string_view b);

// Number of "<" followed by an ASCII letter or "/": what a tokenizer in
// another state could read as tags.
std::size_t count_tag_openings(std::string_view text);

}  // namespace vandorelle::html
