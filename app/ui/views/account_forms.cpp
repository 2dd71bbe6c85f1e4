/*
 * Builds the two account forms and ties their controls to messages. The forms hold no text of
 * their own: each input shows a value from state.form and reports edits under an action name,
 * which add_routes maps to the message for that field. The submit and cancel buttons carry no
 * data, so what gets submitted is what the state has gathered by then. Both forms share the name,
 * password and cancel actions, so one route for each serves both.
 */
#include "app/ui/views/account_forms.hpp"

#include "app/ui/views/route_kinds.hpp"

namespace vandorelle::ui::forms {
namespace {

using app_logic::state::Message;

Node note(std::string_view text) { return el("p").style("font-size: 12px;").text(text); }

// Takes the card by value and moves it into the centring frame, adding the card class on the way,
// so callers pass a plain div.
Node page(Node card) { return el("div").cls("form-page").child(std::move(card).cls("form-card")); }

Node row(std::string_view style) { return el("div").style(style); }

Node button(std::string_view label, std::string_view action) { return el("button").on_click(action).text(label); }

// Shared by the rows that set several controls side by side.
constexpr std::string_view kPairStyle = "display: flex; gap: 8px;";

}  // namespace

// The input sits inside its label, so clicking the caption focuses it without an id. The
// placeholder is only a hint: when value is empty the state still holds an empty text, so "993"
// shown in the port field is not a port that was entered.
Node field(std::string_view caption, std::string_view placeholder, std::string_view value, bool is_password,
           std::string_view action) {
  return el("label")
      .style("display: flex; flex-direction: column; gap: 4px; font-size: 12px; flex: 1;")
      .text(caption)
      .child(el("input")
                 .attr("type", is_password ? "password" : "text")
                 .attr("placeholder", placeholder)
                 .attr("value", value)
                 .on_input(action));
}

// Two flags drive the busy states. lookup_running disables only the lookup button, while
// sign_in_running disables both Add account and the Google button, so that neither can be pressed
// during a sign-in. Cancel stays enabled throughout, and the text fields can still be edited.
Node ImapAccountForm(const Vandorelle& state) {
  const auto& form = state.form;
  const bool signing_in = state.sign_in_running;
  return page(
      el("div")
          .child(el("h2").text("Add an IMAP account"))
          .child(note("Vandorelle syncs this account itself and keeps a local copy, so refreshes pull only what "
                      "changed. Type your email and click Look up settings to fill the servers from the network; "
                      "edit anything that's wrong."))
          .child(row("display: flex; gap: 8px; align-items: flex-end;")
                     .child(field("Email address", "you@example.com", form.email, false, actions::kEmail))
                     .child(button(state.lookup_running ? "Looking up…" : "Look up settings", actions::kLookUp)
                                .flag("disabled", state.lookup_running)))
          .child(field("Display name (optional)", "Personal", form.name, false, actions::kName))
          .child(field("Password", "account password", form.password, true, actions::kPassword))
          .child(el("h3").text("Incoming (IMAP)"))
          .child(row(kPairStyle)
                     .child(field("Server", "imap.example.com", form.imap_host, false, actions::kImapHost))
                     .child(field("Port", "993", form.imap_port, false, actions::kImapPort)))
          .child(el("h3").text("Outgoing (SMTP)"))
          .child(row(kPairStyle)
                     .child(field("Server", "smtp.example.com", form.smtp_host, false, actions::kSmtpHost))
                     .child(field("Port", "465", form.smtp_port, false, actions::kSmtpPort)))
          .child(note("Gmail no longer accepts a normal password over IMAP/SMTP — leave the password blank and use "
                      "Sign in with Google instead (or an App Password if you prefer)."))
          .child(row(kPairStyle)
                     .child(button("Add account", actions::kAddImap).cls("primary").flag("disabled", signing_in))
                     .child(button(signing_in ? "Signing in…" : "Sign in with Google", actions::kGoogle)
                                .flag("disabled", signing_in))
                     .child(button("Cancel", actions::kCancel)))
          .child(note(state.status)));
}

// Can be built with no account selected: the address is then empty, as it is for an account
// without own addresses. Otherwise the first own address is shown. It appears as text, not as an
// input, so no action can change it.
Node EditAccountForm(const Vandorelle& state) {
  const core::model::Account* account = state.selected_account_ref();
  const std::string address =
      account != nullptr && !account->own_addresses.empty() ? account->own_addresses.front().address : "";
  return page(el("div")
                  .child(el("h2").text("Edit account"))
                  .child(note("Address: " + address + " (set when the account was added — not editable)"))
                  .child(field("Display name", "Personal", state.form.name, false, actions::kName))
                  .child(el("h3").text("Outgoing-mail password"))
                  .child(note("Leave blank to keep the stored password, or type a new one to replace it (kept in "
                              "your OS keyring, never in the config file)."))
                  .child(field("Password", "leave blank to keep current", state.form.password, true,
                               actions::kPassword))
                  .child(row(kPairStyle)
                             .child(button("Save changes", actions::kSave).cls("primary"))
                             .child(button("Cancel", actions::kCancel)))
                  .child(note(state.status)));
}

// Each action used by the forms above needs an entry here, since an event with an unknown action
// yields no message. Router::on replaces an earlier handler registered under the same name, so
// these names must stay distinct from those of other views on the same router.
void add_routes(AppRouter& router) {
  routes::with_value<Message::FormName>(router, actions::kName);
  routes::with_value<Message::FormPassword>(router, actions::kPassword);
  routes::with_value<Message::FormEmail>(router, actions::kEmail);
  routes::with_value<Message::FormImapHost>(router, actions::kImapHost);
  routes::with_value<Message::FormImapPort>(router, actions::kImapPort);
  routes::with_value<Message::FormSmtpHost>(router, actions::kSmtpHost);
  routes::with_value<Message::FormSmtpPort>(router, actions::kSmtpPort);
  routes::fixed<Message::LookUpServerSettings>(router, actions::kLookUp);
  routes::fixed<Message::SubmitImapAccount>(router, actions::kAddImap);
  routes::fixed<Message::BeginGoogleSignIn>(router, actions::kGoogle);
  // Save belongs to the edit form and sends SubmitAccount; the add form's button sends
  // SubmitImapAccount above.
  routes::fixed<Message::SubmitAccount>(router, actions::kSave);
  routes::fixed<Message::CloseForm>(router, actions::kCancel);
}

}  // namespace vandorelle::ui::forms
