/*
 * Builds the main pane for the selected account: the toolbar, a progress bar while a refresh is
 * pending, the conversation list beside the chat, and a status line when there is one. It reads
 * everything from the state and keeps nothing between calls.
 */
#include <algorithm>
#include <charconv>

#include "app/ui/views/actions.hpp"
#include "app/ui/views/views.hpp"

namespace vandorelle::ui {

// With nothing to fetch the width is 0%, which also avoids dividing by zero. 1 of 4 gives "width:
// 25%;", and 5 of 4 is capped at 100%.
std::string progress_width(std::uint64_t fetched, std::uint64_t to_fetch) {
  float percent = 0;
  if (to_fetch > 0) {
    const float ratio = std::min(static_cast<float>(fetched) / static_cast<float>(to_fetch), 1.0f);
    percent = std::min(ratio * 100.0f, 100.0f);
  }
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, percent).ptr;  // shortest exact form
  // to_chars writes no terminating zero, so the string is built from the range.
  return "width: " + std::string(digits, end) + "%;";
}

namespace {

Node folder_selector(const Vandorelle& state) {
  const auto active = state.active_folder();
  Node select = el("select").on_change(actions::kSelectFolder);
  for (const std::string& name : state.folder_names()) {
    select.append(el("option").attr("value", name).flag("selected", active == name).text(name));
  }
  return select;
}

Node toolbar(const Vandorelle& state, const core::model::Account& account) {
  const bool refreshing = state.refresh_pending > 0;
  return el("div")
      .cls("toolbar panel")
      .child(el("span").style("font-size: 18px;").text(account.display_name))
      .child(folder_selector(state))
      .child(SearchBox(state))
      .child(el("span").style("flex: 1;"))
      .child(el("button")
                 .flag("disabled", refreshing)
                 .on_click(actions::kRefreshAll)
                 .text(refreshing ? "Refreshing…" : "Refresh"));
}

// The two counters are loaded separately and may not match each other; the cap in progress_width
// absorbs a done count above the total. state.progress must be set whenever refresh_pending is
// above zero.
Node progress_bar(const Vandorelle& state) {
  return el("div").cls("progress").child(
      el("div").style(progress_width(state.progress->done.load(std::memory_order_relaxed),
                                     state.progress->total.load(std::memory_order_relaxed))));
}

}  // namespace

Node AccountBody(const Vandorelle& state) {
  const core::model::Account* account = state.selected_account_ref();
  // Must come before the toolbar, which takes the account by reference.
  if (account == nullptr) return empty_state();
  Node body = el("div").style("flex: 1; display: flex; flex-direction: column; min-width: 0;");
  body.append(toolbar(state, *account));
  if (state.refresh_pending > 0) body.append(progress_bar(state));
  body.append(el("div")
                  .style("flex: 1; display: flex; min-height: 0;")
                  .child(list::ConversationList(state))
                  .child(chat::ChatPane(state)));
  if (!state.status.empty()) body.append(el("div").cls("status panel").text(state.status));
  return body;
}

}  // namespace vandorelle::ui
