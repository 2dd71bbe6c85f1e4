/*
 * Builds the reply panel in two steps: composer_data flattens the state and the open conversation
 * into plain strings and flags, and composer_view turns that record into nodes. The view reads
 * nothing but the record and keeps no state of its own. Edits leave as named actions, and their
 * effect shows when the panel is next built from the changed state. Chips identify their entry by
 * position, so the record's lists must keep the order of the lists they come from.
 */
#include "app/ui/views/composer.hpp"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>
#include <glib.h>

namespace vandorelle::ui::chat {
namespace {

using core::model::EmailAddress;

// A linear search using EmailAddress's own equality, which therefore decides what counts as a
// duplicate recipient.
bool contains(const std::vector<EmailAddress>& list, const EmailAddress& address) {
  return std::ranges::find(list, address) != list.end();
}

// Order and duplicates are kept, so entry i of the result is entry i of the list; the Cc chips
// send that index back.
std::vector<std::string> addresses(const std::vector<EmailAddress>& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const auto& a : list) out.push_back(a.address);
  return out;
}

// A select whose own value is always empty, so that it shows its placeholder
// again after each choice.
Node picker(std::string_view placeholder, std::string_view action, const std::vector<std::string>& choices) {
  Node select = el("select").attr("value", "").on_change(action);
  // Being selected makes this the text shown at first, while disabled and hidden keep it from
  // being picked as an address.
  select.append(el("option").attr("value", "").flag("selected").flag("disabled").flag("hidden").text(placeholder));
  for (const auto& c : choices) select.append(el("option").attr("value", c).text(c));
  return select;
}

Node recipients_row(const Composer& c) {
  Node row = el("div").key("recipients").style("display: flex; align-items: center; gap: 6px; flex-wrap: wrap; font-size: 12px;");
  row.append(el("span").text("To:"));
  Node to = el("select").on_change(actions::kSwitchReplyTo);
  for (const auto& option : c.to_options) {
    // With no selected recipient the comparison is false for each option, and none is flagged.
    to.append(el("option").attr("value", option).flag("selected", c.to_selected == option).text(option));
  }
  row.append(std::move(to));
  if (!c.cc.empty() || !c.cc_candidates.empty()) row.append(el("span").text("Cc:"));
  for (std::size_t i = 0; i < c.cc.size(); ++i) {
    row.append(el("button")
                   .cls("chip")
                   .on_click(actions::kRemoveReplyCc)
                   .arg(std::to_string(i))
                   .text(fmt::format("{}  ✕", c.cc[i])));
  }
  if (!c.cc_candidates.empty()) row.append(picker("+ Add", actions::kAddReplyCc, c.cc_candidates));
  return row;
}

Node attachments_row(const Composer& c) {
  Node row = el("div").key("attachments").style("display: flex; gap: 6px; flex-wrap: wrap;");
  for (std::size_t i = 0; i < c.attachments.size(); ++i) {
    // The index keeps keys distinct when two files from different folders share a name: "0-a.pdf"
    // and "1-a.pdf". It is also the position in the state's attachment list, since composer_data
    // adds one name per path.
    row.append(el("button")
                   .key(fmt::format("{}-{}", i, c.attachments[i]))
                   .cls("chip")
                   .on_click(actions::kRemoveAttachment)
                   .arg(std::to_string(i))
                   .text(fmt::format("📎 {}  ✕", c.attachments[i])));
  }
  return row;
}

// While a reply is being sent Send is disabled, but the text field and the attachment button stay
// usable.
Node input_row(const Composer& c) {
  return el("div")
      .key("input")
      .style("display: flex; align-items: flex-end; gap: 8px;")
      .child(el("textarea")
                 .id("composer-input")
                 .attr("placeholder", "Type a reply…")
                 .style("flex: 1; resize: none; overflow-y: auto; font-family: inherit; box-sizing: border-box; "
                        "min-height: 4.5em; max-height: 16em;")
                 .attr("value", c.text)
                 .on_input(actions::kComposerInput))
      .child(el("button").on_click(actions::kPickAttachments).text("📎"))
      .child(el("button").cls("primary").flag("disabled", c.sending).on_click(actions::kSendReply).text("Send"));
}

}  // namespace

std::string attachment_name(const std::string& path) {
  // "/tmp/report.pdf" gives "report.pdf", whereas "/tmp/" has an empty last component and ends in
  // the fallback below.
  const std::filesystem::path name = std::filesystem::path(path).filename();
  const std::string text = name.native();
  if (text.empty() || text == "." || text == ".." ||
      !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return "attachment";
  }
  return text;
}

Composer composer_data(const app_logic::state::Vandorelle& state, const core::model::Conversation& conversation) {
  const auto [to, cc] = state.current_recipients(conversation);
  // A copy, because the Cc entries are added to it while the plain To list is still needed below.
  // With To a, Cc b and participants a, b, c, the options are a and b and the Cc candidates are c.
  std::vector<EmailAddress> options = to;
  for (const auto& entry : cc) {
    if (!contains(options, entry)) options.push_back(entry);
  }
  Composer c;
  c.to_options = addresses(options);
  c.cc = addresses(cc);
  for (const auto& p : conversation.participants) {
    if (!contains(to, p) && !contains(cc, p)) c.cc_candidates.push_back(p.address);
  }
  for (const auto& path : state.attachments) c.attachments.push_back(attachment_name(path));
  c.text = state.composer_text;
  if (!to.empty()) c.to_selected = to.front().address;
  c.sending = state.sending;
  c.focused = state.composer_focused;
  return c;
}

// The rows are keyed: the recipients row comes and goes above the text
// field, which must stay the same element to keep its focus and caret.
Node composer_view(const Composer& c) {
  Node panel = el("div").id("composer-panel").cls("panel composer");
  // Unsent text keeps the recipients visible after the field loses focus.
  if (c.focused || !c.text.empty()) panel.append(recipients_row(c));
  if (!c.attachments.empty()) panel.append(attachments_row(c));
  panel.append(input_row(c));
  return panel;
}

}  // namespace vandorelle::ui::chat
