#pragma once
// Address lists in the plain shapes nearly every message uses, read without
// GMime's address objects: building and freeing those cost a large share of
// a header sync. Any other shape is left to GMime's parser, so the result is
// always the one GMime gives.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandorelle::providers::parse::plain {

struct Mailbox {
  std::optional<std::string> name;  // decoded as GMime decodes a phrase
  std::string_view address;         // into the value read
};

// The mailboxes of a comma-separated list of "addr@domain",
// "<addr@domain>" and "Phrase <addr@domain>" elements, where a phrase is
// ASCII words (atoms, quoted strings without escapes, encoded words)
// separated by spaces; folding white space between elements. Nothing for a
// value of any other shape: groups, comments, escapes, routes, 8-bit bytes,
// empty elements, international domains and the like.
std::optional<std::vector<Mailbox>> mailboxes(std::string_view value);

}  // namespace vandorelle::providers::parse::plain
