/*
 * Splits search text at white space, turns each term into a quoted FTS5 string, tied to one index
 * column if it starts with a known field name, and joins the pieces with spaces, which FTS5 reads
 * as AND. Text that leaves no piece gives no expression.
 */
#include "providers/imap/store/search_expr.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "core/text.hpp"

namespace vandorelle::providers::imap::store {
namespace {

// A stray continuation byte counts as one byte, so a scan over malformed UTF-8 still advances.
std::size_t char_length(char lead) {
  auto b = static_cast<unsigned char>(lead);
  return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

bool is_space_at(std::string_view text, std::size_t at, std::size_t& length) {
  length = std::min(char_length(text[at]), text.size() - at);
  return core::text::trim(text.substr(at, length)).empty();
}

// Splits at runs of Unicode white space.
std::vector<std::string_view> split_terms(std::string_view text) {
  std::vector<std::string_view> terms;
  std::size_t start = 0;
  for (std::size_t at = 0, length = 0; at <= text.size(); at += length) {
    bool boundary = at == text.size() || is_space_at(text, at, length);
    // For empty text length is still 0 here; without a nonzero step the loop would never end.
    if (at == text.size()) length = 1;
    if (boundary) {
      if (at > start) terms.push_back(text.substr(start, at - start));
      start = at + length;
    }
  }
  return terms;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // FTS5 escapes a quote inside a string by doubling it: a"b becomes "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::optional<std::string_view> field_column(std::string_view field) {
  std::string name = core::text::ascii_lower(field);
  if (name == "from") return "from_text";
  if (name == "to") return "to_text";
  if (name == "subject") return "subject";
  if (name == "body") return "body";
  return std::nullopt;
}

// The piece of one term; empty when a known field has no value.
std::string piece(std::string_view term, std::string_view suffix) {
  std::size_t colon = term.find(':');
  // A leading colon or an unknown field keeps the whole term as search text: re:plan becomes
  // "re:plan".
  if (colon != std::string_view::npos && colon > 0) {
    if (auto column = field_column(term.substr(0, colon))) {
      std::string_view value = term.substr(colon + 1);
      if (value.empty()) return {};
      return fmt::format("{} : {}{}", *column, quoted(value), suffix);
    }
  }
  return fmt::format("{}{}", quoted(term), suffix);
}

}  // namespace

std::optional<std::string> fts_match_expr(std::string_view text) {
  auto terms = split_terms(text);
  std::string expr;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    // The star must follow the closing quote to mean a prefix: a final from:bob gives from_text :
    // "bob"*.
    std::string p = piece(terms[i], i + 1 == terms.size() ? "*" : "");
    if (p.empty()) continue;
    if (!expr.empty()) expr.push_back(' ');
    expr += p;
  }
  if (expr.empty()) return std::nullopt;
  return expr;
}

}  // namespace vandorelle::providers::imap::store
