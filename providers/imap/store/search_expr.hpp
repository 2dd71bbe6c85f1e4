#pragma once
// Turning the user's search text into an FTS5 MATCH expression.

#include <optional>
#include <string>
#include <string_view>

namespace vandorelle::providers::imap::store {

// Every term quoted as a phrase (so no FTS5 syntax can be injected), the
// last one as a prefix; "from:", "to:", "subject:" and "body:" select a
// column. None when the text yields no term.
std::optional<std::string> fts_match_expr(std::string_view text);

}  // namespace vandorelle::providers::imap::store
