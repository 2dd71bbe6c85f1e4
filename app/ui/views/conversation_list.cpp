#include "app/ui/views/views.hpp"

namespace vandorelle::ui::list {

// Placeholder until the conversation list is built: one plain row per
// visible conversation with its name, so that a loaded account shows.
Node ConversationList(const Vandorelle& state) {
  Node rows = el("div").cls("panel").style("width: 320px; overflow-y: auto;");
  for (const auto& conversation : *state.visible_conversations()) rows.append(el("div").text(conversation.label()));
  return rows;
}

}  // namespace vandorelle::ui::list
