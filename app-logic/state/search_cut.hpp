#pragma once
// The conversations a search answer shows: those of the account's unified
// list holding one of the hit ids. Cut on the search's worker thread from the
// list as it was when the search started; the UI thread only takes the cut
// over while that list is still the account's.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app-logic/state/message_index.hpp"
#include "app-logic/state/shared_conversations.hpp"

namespace vandorelle::app_logic::state {

struct SearchCut {
  // The unified list the ids were matched against, and the index of its ids.
  ConversationList from;
  std::shared_ptr<const MessageIndex> index;
  // The conversations with a hit: `from` itself when every one has one.
  ConversationList conversations;
  // Which grouping `from` is (see Vandorelle::unified_shape), and the rows
  // of `from` the conversations are at, when not all of them.
  std::uint64_t shape = 0;
  std::vector<std::uint32_t> rows = {};
};

// Matches `ids` against `from` with `index`, which must have been built from
// `from`; builds the index when none is given.
SearchCut cut_search(ConversationList from, std::shared_ptr<const MessageIndex> index,
                     const std::vector<std::string>& ids);

// The same cut from `now`, a list patched from `cut.from` since (the same
// grouping: every conversation at its row, its messages the same ids):
// taken by row, without matching an id again. Comes without an index.
SearchCut cut_alike(const SearchCut& cut, ConversationList now);

}  // namespace vandorelle::app_logic::state
