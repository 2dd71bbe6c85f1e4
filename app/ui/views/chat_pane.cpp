#include "app/ui/views/views.hpp"

namespace vandorelle::ui::chat {

// Placeholder until the chat pane is built.
Node ChatPane(const Vandorelle&) { return el("div").style("flex: 1;"); }

}  // namespace vandorelle::ui::chat
