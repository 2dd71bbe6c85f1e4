#pragma once
// A linear, allocation-free pass over raw HTML that finds tags, text and
// comments the way an HTML tokenizer roughly would. Used to size a document
// before handing it to the tree builder, and to render text from documents
// too large or too hostile for it.

#include <cstddef>
#include <functional>
#include <string_view>

namespace vandorelle::providers::html_scan {

enum class TokenKind { Text, StartTag, EndTag };

struct Token {
  TokenKind kind;
  std::string_view text;  // Text: the raw characters (entities not decoded)
  std::string_view name;  // tags: the name as written
  std::size_t attributes = 0;
  bool self_closing = false;
};

// Calls `on_token` for each token in document order; stops early when it
// returns false. Comments, doctypes and processing instructions are skipped;
// the contents of script, style and the other raw-text elements come as one
// Text token, of plaintext as the rest of the input.
void scan(std::string_view html, const std::function<bool(const Token&)>& on_token);

// True when `a` and `b` are equal ignoring ASCII case.
bool same_name(std::string_view a, std::string_view b);

}  // namespace vandorelle::providers::html_scan
