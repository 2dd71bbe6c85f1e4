#include "app/ui/views/views.hpp"

namespace vandorelle::ui::forms {

// Placeholder until the account forms are built.
Node AddForm(const Vandorelle&) { return el("div").cls("panel").style("flex: 1;").child(el("h2").text("Add account")); }

}  // namespace vandorelle::ui::forms
