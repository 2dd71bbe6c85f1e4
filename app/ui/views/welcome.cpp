/*
 * Builds the greeting for a window without accounts: fixed text that needs no state and points to
 * the sidebar's add button.
 */
#include "app/ui/views/views.hpp"

namespace vandorelle::ui {

Node empty_state() {
  return el("div")
      .style("flex: 1; display: flex; flex-direction: column; align-items: center; justify-content: center; gap: 10px;")
      .child(el("h2").text("Welcome to Vandorelle"))
      .child(el("p").text("Your local email, as easy as instant messaging."))
      .child(el("p").style("font-size: 13px;").text("Click the + on the left to add an email account."));
}

}  // namespace vandorelle::ui
