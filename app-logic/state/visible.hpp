#pragma once
// The steps behind `Vandorelle::visible_conversations`: which conversations
// the list shows for the active folder or the search, with the user's titles.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app-logic/state/vandorelle.hpp"

namespace vandorelle::app_logic::state {

using TitleMap = std::map<std::string, std::string>;

// Sets the user-given title of every conversation from `titles` (custom
// titles by identity key), or none where it has no entry.
void apply_titles(std::vector<Conversation>& list, const TitleMap& titles);

// The conversations whose scope is `folder` (byte for byte), order kept.
std::vector<Conversation> filter_conversations(std::string_view folder,
                                               const std::vector<Conversation>& conversations);

// The visible list as it is now, not cached: the search results while a
// search is active, else the active folder's (or the unified) list of the
// selected account; every conversation carries its custom title or none.
ConversationList compute_visible_conversations(const Vandorelle& state);

}  // namespace vandorelle::app_logic::state
