#include "app/ui/views/views.hpp"

namespace vandorelle::ui {

// Placeholder until the search box is built: an empty slot in the toolbar.
Node SearchBox(const Vandorelle&) { return el("div").key("search-box"); }

}  // namespace vandorelle::ui
