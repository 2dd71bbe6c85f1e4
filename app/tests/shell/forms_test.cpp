/*
 * Checks the account form and the routes behind its controls. The form tests set flags and values
 * on a booted state, build the page with forms::AddForm and look up inputs and buttons in the
 * resulting tree. Setting editing on the state turns the add form into the shorter edit form. The
 * last test goes the other way, from the action names that controls carry to the messages they
 * become.
 */
#include <gtest/gtest.h>

#include "app/tests/shell/shell.hpp"
#include "app/ui/views/account_forms.hpp"
#include "app/ui/views/views.hpp"

namespace vandorelle::ui {
namespace {

using namespace testing;

// The pointers lead into the given page, so they are valid only until it is replaced or destroyed.
// They come in page order, which lets tests pick inputs by index.
std::vector<const Node*> inputs(const std::vector<Node>& page) {
  return find_all(page, [](const Node& n) { return n.tag() == "input"; });
}

// Returns the first button whose text matches the whole label, or null if there is none.
const Node* button(const std::vector<Node>& page, const std::string& label) {
  auto found = find_all(page, has_tag_text("button", label));
  return found.empty() ? nullptr : found.front();
}

// Null gives false, so a true answer also proves that the button was found.
bool disabled(const Node* node) { return node != nullptr && node->attribute("disabled") != nullptr; }

TEST(AccountForms, FieldIsALabelledControlledInput) {
  // The arguments are caption, placeholder, value, whether to hide the text, and the action sent
  // on input.
  const Node f = forms::field("Password", "account password", "s3cret", true, "form-password");
  EXPECT_EQ(f.tag(), "label");
  EXPECT_EQ(attr(&f, "style"), "display: flex; flex-direction: column; gap: 4px; font-size: 12px; flex: 1;");
  ASSERT_EQ(f.children().size(), 2u);
  EXPECT_EQ(text_of(f.children()[0]), "Password");
  const Node& input = f.children()[1];
  EXPECT_EQ(attr(&input, "type"), "password");
  EXPECT_EQ(attr(&input, "placeholder"), "account password");
  EXPECT_EQ(attr(&input, "value"), "s3cret");
  EXPECT_EQ(attr(&input, "data-on-input"), "form-password");
  EXPECT_EQ(attr(&forms::field("A", "", "", false, "x").children()[1], "type"), "text");
}

TEST(AccountForms, AddFormFreshThenBusy) {
  Booted b;
  b.state->form_visible = true;
  // Wrapped in a vector because the search helpers take a page as a list of root nodes.
  auto page = std::vector<Node>{forms::AddForm(*b.state)};
  EXPECT_EQ(attr(&page[0], "class"), "form-page");
  EXPECT_EQ(attr(&page[0].children()[0], "class"), "form-card");
  EXPECT_FALSE(find_all(page, has_tag_text("h2", "Add an IMAP account")).empty());
  std::vector<std::string> placeholders;
  for (const Node* input : inputs(page)) {
    // Texts such as "993" and "465" are only placeholders; a fresh form has no values, not even
    // for the ports.
    EXPECT_EQ(attr(input, "value"), "");
    placeholders.push_back(attr(input, "placeholder"));
  }
  // This also fixes the order of the inputs, which the checks by index rely on: 2 is the password
  // and 3 the IMAP host.
  EXPECT_EQ(placeholders, (std::vector<std::string>{"you@example.com", "Personal", "account password",
                                                    "imap.example.com", "993", "smtp.example.com", "465"}));
  EXPECT_EQ(attr(inputs(page)[2], "type"), "password");
  EXPECT_FALSE(disabled(button(page, "Look up settings")));
  EXPECT_FALSE(disabled(button(page, "Add account")));
  EXPECT_FALSE(disabled(button(page, "Sign in with Google")));
  EXPECT_EQ(attr(button(page, "Add account"), "class"), "primary");

  // With both flags set, the lookup and sign-in buttons change their label and are disabled
  // together with "Add account". Cancel must stay usable so that the user can still leave the
  // form.
  b.state->lookup_running = true;
  b.state->sign_in_running = true;
  b.state->form.imap_host = "mail.example.net";
  b.state->status = "Filled server settings from autoconfig.";
  // Replaces the page, so inputs and buttons have to be looked up again.
  page = {forms::AddForm(*b.state)};
  EXPECT_TRUE(disabled(button(page, "Looking up…")));
  EXPECT_TRUE(disabled(button(page, "Add account")));
  EXPECT_TRUE(disabled(button(page, "Signing in…")));
  EXPECT_FALSE(disabled(button(page, "Cancel")));
  EXPECT_EQ(attr(inputs(page)[3], "value"), "mail.example.net");
  EXPECT_EQ(text_of(page[0].children()[0].children().back()), "Filled server settings from autoconfig.");
}

TEST(AccountForms, EditFormShowsTheFirstOwnAddress) {
  auto bare = test_account("Bare", "b@example.org");
  // An account without own addresses, for the case where there is no first address to show.
  bare.own_addresses.clear();
  Booted b({test_account("Work", "w@example.org"), bare});
  b.state->form_visible = true;
  // Stays on the first account in all cases, while selected_account varies below.
  b.state->editing = b.state->config.accounts[0].id;
  b.state->form.name = "Work";
  struct Case {
    std::optional<std::size_t> selected;
    std::string line;
  };
  // The address line follows the selected account. Without an address or a selection the text
  // between "Address:" and the bracket is empty, which leaves two spaces.
  const Case cases[] = {{0, "Address: w@example.org (set when the account was added — not editable)"},
                        {1, "Address:  (set when the account was added — not editable)"},
                        {std::nullopt, "Address:  (set when the account was added — not editable)"}};
  for (const Case& c : cases) {
    b.state->selected_account = c.selected;
    const std::vector<Node> page{forms::AddForm(*b.state)};
    EXPECT_FALSE(find_all(page, has_tag_text("h2", "Edit account")).empty());
    EXPECT_FALSE(find_all(page, has_tag_text("p", c.line)).empty()) << c.line;
    // Only the name and the password can be edited, so the address and server inputs of the add
    // form must be gone.
    ASSERT_EQ(inputs(page).size(), 2u);
    EXPECT_EQ(attr(inputs(page)[0], "value"), "Work");
    EXPECT_EQ(attr(inputs(page)[1], "type"), "password");
    // The stored password is not shown; the placeholder tells the user that an empty field keeps
    // it.
    EXPECT_EQ(attr(inputs(page)[1], "placeholder"), "leave blank to keep current");
    EXPECT_NE(button(page, "Save changes"), nullptr);
  }
}

TEST(FormRoutes, FieldsCarryTheirWholeTextAndButtonsTheirMessage) {
  auto route = [](std::string action, std::string value = {}) { return testing::route_value(action, value); };
  // The spaces survive: routing passes the text on untrimmed.
  EXPECT_EQ(route("form-name", " A ")->as<Message::FormName>().text, " A ");
  EXPECT_EQ(route("form-password", "pw")->as<Message::FormPassword>().text, "pw");
  EXPECT_EQ(route("form-email", "a@b")->as<Message::FormEmail>().text, "a@b");
  EXPECT_EQ(route("form-imap-host", "i")->as<Message::FormImapHost>().text, "i");
  // A port that is not a number is still routed, since the message carries text and the route does
  // not parse it.
  EXPECT_EQ(route("form-imap-port", "x")->as<Message::FormImapPort>().text, "x");
  EXPECT_EQ(route("form-smtp-host", "s")->as<Message::FormSmtpHost>().text, "s");
  // An empty value must produce a message too, or clearing a field would never reach the form.
  EXPECT_EQ(route("form-smtp-port", "")->as<Message::FormSmtpPort>().text, "");
  // These actions carry no value, so comparing the message's debug name is enough.
  const std::pair<const char*, std::string_view> fixed[] = {
      {"look-up-server-settings", "LookUpServerSettings"}, {"submit-imap-account", "SubmitImapAccount"},
      {"begin-google-sign-in", "BeginGoogleSignIn"},       {"submit-account", "SubmitAccount"},
      {"close-form", "CloseForm"}};
  for (const auto& [action, name] : fixed) EXPECT_EQ(debug_name(*route(action)), name) << action;
}

}  // namespace
}  // namespace vandorelle::ui
