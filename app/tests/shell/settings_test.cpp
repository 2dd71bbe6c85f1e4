/*
 * Draws the settings page for prepared states and checks its texts, attributes and buttons, then
 * checks the value parsers and the routes behind the controls. Most view tests set fields on a
 * SettingsFixture, call page() and search the returned nodes; state changed later needs another
 * page() call. The parser tests call the settings functions directly, and the route tests check
 * that the same rules hold once an event passes through the router.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/tests/shell/shell.hpp"
#include "app/ui/views/account_settings.hpp"
#include "app/ui/views/app_settings.hpp"
#include "app/ui/views/views.hpp"
#include "core/text.hpp"

namespace vandorelle::ui {
namespace {

using namespace testing;
using core::model::RetentionWindow;

// Gives one entry for each direct child, with nested text joined. A child without text gives "",
// so spacers and inputs hold a place in the expected lists.
std::vector<std::string> texts(const Node& parent) {
  std::vector<std::string> out;
  for (const Node& child : parent.children()) out.push_back(text_of(child));
  return out;
}

const Node* button(const std::vector<Node>& page, const std::string& label) {
  auto found = find_all(page, has_tag_text("button", label));
  return found.empty() ? nullptr : found.front();
}

// Opens the settings on the first account, or leaves the selection alone when there are no
// accounts. page() draws the current state into a new vector, so the caller must keep the result
// for as long as it holds pointers into it.
struct SettingsFixture {
  explicit SettingsFixture(std::vector<core::model::Account> accounts) : b(std::move(accounts)) {
    b.state->settings_open = true;
    if (!b.state->config.accounts.empty()) b.state->selected_account = 0;
  }
  std::vector<Node> page() const { return {settings::SettingsPage(*b.state)}; }
  Booted b;
};

TEST(SettingsPage, TabsCardAndStatus) {
  SettingsFixture f({test_account("Work", "w@example.org")});
  f.b.state->status = "Saved.";
  auto page = f.page();
  const Node& tabs = *find_all(page, testing::has_class("settings-tabs")).at(0);
  // The empty third entry is a child without text between the tabs and Close; dropping it would
  // shift the indexes used below.
  EXPECT_EQ(texts(tabs), (std::vector<std::string>{"App", "Account", "", "Close"}));
  EXPECT_EQ(attr(&tabs.children()[0], "class"), "settings-tab");
  EXPECT_EQ(attr(&tabs.children()[1], "class"), "settings-tab primary");
  EXPECT_EQ(attr(&tabs.children()[3], "class"), "<none>");
  const Node& card = *find_all(page, testing::has_class("form-card")).at(0);
  EXPECT_EQ(text_of(card.children().front()), "Account settings");
  EXPECT_EQ(text_of(card.children().back()), "Saved.");
  EXPECT_EQ(attr(&card.children().back(), "style"), "font-size: 12px;");

  f.b.state->settings_account_tab = false;
  // Replaces the nodes that `tabs` and `card` refer to, so neither may be used after this line.
  page = f.page();
  EXPECT_EQ(text_of(find_all(page, testing::has_class("form-card")).at(0)->children().front()), "App settings");
  EXPECT_EQ(attr(button(page, "App"), "class"), "settings-tab primary");
  EXPECT_EQ(text_of(*find_all(page, testing::has_class("muted")).at(0)), "Current version: v0.1.2");
  EXPECT_NE(button(page, "Export logs"), nullptr);
  auto boxes = find_all(page, [](const Node& n) { return n.tag() == "input"; });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0]->attribute("checked"), nullptr);
  EXPECT_EQ(text_of(*find_all(page, [](const Node& n) { return n.tag() == "label"; }).at(0)),
            "Check for updates automatically (daily)");
}

TEST(SettingsPage, NoSelectedAccountShowsOnlyTheNotice) {
  // No selection and an index past the single account must both lead to the same notice.
  for (std::optional<std::size_t> selected : {std::optional<std::size_t>(), std::optional<std::size_t>(3)}) {
    SettingsFixture f({test_account("Work", "w@example.org")});
    f.b.state->selected_account = selected;
    // The status is the card's last child, so clearing it makes the third expected text "".
    f.b.state->status.clear();
    const auto page = f.page();
    const Node& card = *find_all(page, testing::has_class("form-card")).at(0);
    EXPECT_EQ(texts(card), (std::vector<std::string>{"Account settings", "No account selected.", ""}));
    EXPECT_NE(button(page, "App"), nullptr);
    EXPECT_NE(button(page, "Account"), nullptr);
  }
}

TEST(AccountSettings, IconsRetentionAndWidth) {
  auto account = test_account("Work", "w@example.org", RetentionWindow::Days90);
  account.icon = core::model::Icon::Panda;
  account.bubble_width_pct = 64;
  SettingsFixture f({account});
  const auto page = f.page();
  auto icons = find_all(page, [](const Node& n) { return n.attribute("data-on-click") != nullptr &&
                                                          *n.attribute("data-on-click") == "set-account-icon"; });
  ASSERT_EQ(icons.size(), 10u);
  // Joining the texts checks the order of all ten buttons at once. Two of them show P, at indexes
  // 3 and 4, so the key is what proves that index 3 is the panda.
  std::string letters;
  for (const Node* icon : icons) letters += text_of(*icon);
  EXPECT_EQ(letters, "FCOPPKTRFB");
  EXPECT_EQ(icons[3]->key(), "panda");
  EXPECT_EQ(attr(icons[3], "class"), "primary");
  EXPECT_EQ(attr(icons[0], "class"), "");
  EXPECT_EQ(attr(icons[0], "style"), "width: 44px; height: 44px; font-size: 20px;");

  auto options = find_all(page, [](const Node& n) { return n.tag() == "option"; });
  ASSERT_EQ(options.size(), 6u);
  for (std::size_t i = 0; i < options.size(); ++i) {
    EXPECT_EQ(attr(options[i], "value"), std::to_string(i));
    // Days90 is the option with value 2, and no other option may carry the selected attribute.
    EXPECT_EQ(options[i]->attribute("selected") != nullptr, i == 2) << i;
  }
  EXPECT_EQ(text_of(*options[5]), "All time");

  // The slider and the number field show the same stored width with the same limits, so both
  // inputs go through the same checks.
  for (const char* type : {"range", "number"}) {
    auto input = find_all(page, [&](const Node& n) { return n.tag() == "input" && attr(&n, "type") == type; });
    ASSERT_EQ(input.size(), 1u) << type;
    EXPECT_EQ(attr(input[0], "value"), "64");
    EXPECT_EQ(attr(input[0], "min"), "20");
    EXPECT_EQ(attr(input[0], "max"), "100");
    EXPECT_EQ(input[0]->attribute("step"), nullptr);
  }
  // A prefix match is needed because the bars carry a second class, while has_class compares the
  // whole attribute.
  auto bars = find_all(page, [](const Node& n) { return attr(&n, "class").starts_with("bubble-preview-bar"); });
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(attr(bars[0], "class"), "bubble-preview-bar incoming");
  EXPECT_EQ(attr(bars[1], "style"), "width: 64%;");
}

TEST(AccountSettings, ActionsByAuthAndPendingRemoval) {
  auto google = test_account("G", "g@example.org");
  google.auth = core::model::AuthMethod::oauth2(core::model::OAuthProvider::Google);
  SettingsFixture f({test_account("P", "p@example.org"), google});
  // Draws the page again on each call, so it sees the state changes made between the checks. It
  // returns copied texts because the nodes end with the local page. If no row starts with "Edit
  // account", the empty list fails the comparison.
  auto row = [&] {
    const auto page = f.page();
    for (const Node* div : find_all(page, [](const Node& n) { return n.tag() == "div"; })) {
      if (!div->children().empty() && text_of(div->children()[0]) == "Edit account") return texts(*div);
    }
    return std::vector<std::string>{};
  };
  EXPECT_EQ(row(), (std::vector<std::string>{"Edit account", "Remove account"}));
  f.b.state->pending_removal = 0;
  EXPECT_EQ(row(), (std::vector<std::string>{"Edit account", "Confirm delete", "Cancel"}));
  // pending_removal still names account 0, so account 1 shows the plain Remove button: a
  // confirmation belongs to one account and does not follow the selection.
  f.b.state->selected_account = 1;
  EXPECT_EQ(row(), (std::vector<std::string>{"Edit account", "Revoke Google access", "Remove account"}));
  const auto page = f.page();
  EXPECT_EQ(attr(button(page, "Revoke Google access"), "class"), "danger");
}

TEST(AccountSettings, FolderRows) {
  SettingsFixture f({test_account("Work", "w@example.org")});
  EXPECT_FALSE(find_all(f.page(), has_tag_text("button", "New folder")).empty());

  const auto id = f.b.state->config.accounts[0].id;
  f.b.state->folders[id] = {"Archive", "Chats", "Inbox", "Old"};
  f.b.state->folder_rename = {{"Archive", "Archiv"}};
  f.b.state->pending_folder_delete = "Archive";  // renaming wins over a pending delete
  // Draws the page and indexes the folder rows by their key, the folder name. The texts are
  // copied, so the map outlives the nodes.
  auto rows_of = [&] {
    std::map<std::string, std::vector<std::string>> rows;
    const auto page = f.page();
    auto is_row = [](const Node& n) {
      // The style must equal the view's string exactly. If it differs, no rows are found and the
      // contains check below fails.
      return n.key() && n.tag() == "div" && attr(&n, "style") == "display: flex; align-items: center; gap: 8px;";
    };
    for (const Node* row : find_all(page, is_row)) {
      rows[*row->key()] = texts(*row);
    }
    return rows;
  };
  auto rows = rows_of();
  const auto summary = f.b.state->folder_summary();
  ASSERT_FALSE(summary.empty());
  // The names and counts come from the state's own summary, so the loop also covers a folder that
  // the summary lists beyond the four set above.
  for (const auto& [name, count] : summary) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(rows.contains(name));
    if (name == "Archive") {
      EXPECT_EQ(rows[name], (std::vector<std::string>{"", "Save", "Cancel"}));
    } else if (name == "Chats" || core::text::ascii_lower(name) == "inbox") {
      EXPECT_EQ(rows[name], (std::vector<std::string>{name + " — " + std::to_string(count)}));
    } else {
      EXPECT_EQ(rows[name], (std::vector<std::string>{name + " — " + std::to_string(count), "Rename", "Delete"}));
    }
  }
  // The pending delete set earlier was hidden by the rename; ending the rename brings its
  // confirmation into view.
  f.b.state->folder_rename.reset();
  EXPECT_EQ(rows_of()["Archive"], (std::vector<std::string>{"Archive — 0", "Confirm delete", "Cancel"}));
}

TEST(AccountSettings, WidthAndRetentionValues) {
  struct Case {
    std::string value;
    std::optional<std::uint8_t> typed, slid;
  };
  // Typed text is clamped to 20 to 100, so "150" gives 100 and "5" gives 20, while the slider's
  // value is kept as it is. The slider refuses "300", which does not fit in 8 bits. Typed text is
  // read with a wider range: "65535" still clamps to 100, but "70000" gives nothing. One leading
  // plus is accepted; a minus, a second plus or an exponent is not.
  const Case cases[] = {
      {"150", 100, 150}, {"5", 20, 5},       {"300", 100, std::nullopt}, {"+50", 50, 50},
      {"abc", {}, {}},   {"", {}, {}},       {"-1", {}, {}},             {"70000", {}, {}},
      {"255", 100, 255}, {"65535", 100, {}}, {"1e2", {}, {}},            {"++5", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings::typed_width(c.value), c.typed) << c.value;
    EXPECT_EQ(settings::slider_width(c.value), c.slid) << c.value;
  }
  // The choice is the option's index, so "5" is the last of the six options and "6" is one past
  // the end.
  EXPECT_EQ(settings::retention_choice("5"), RetentionWindow::AllTime);
  EXPECT_EQ(settings::retention_choice("+0"), RetentionWindow::Days7);
  for (const char* bad : {"6", "", "x", "-1", " 1"}) EXPECT_FALSE(settings::retention_choice(bad)) << bad;
}

TEST(SettingsRoutes, ControlsGiveTheirMessages) {
  using testing::route;
  EXPECT_FALSE(route("settings-app-tab")->as<Message::SelectSettingsTab>().account_tab);
  EXPECT_TRUE(route("settings-account-tab")->as<Message::SelectSettingsTab>().account_tab);
  EXPECT_EQ(route("set-account-icon", "penguin")->as<Message::SetAccountIcon>().icon, core::model::Icon::Penguin);
  EXPECT_FALSE(route("set-account-icon", "dragon"));
  EXPECT_EQ(route("set-retention", "", "5")->as<Message::SetRetention>().retention, RetentionWindow::AllTime);
  EXPECT_FALSE(route("set-retention", "", "9"));
  // Both controls send SetBubbleWidth, but only the typed value is clamped on the way: 150 stays
  // 150 from the slider and becomes 100 from the field.
  EXPECT_EQ(route("slide-bubble-width", "", "150")->as<Message::SetBubbleWidth>().percent, 150);
  EXPECT_EQ(route("type-bubble-width", "", "150")->as<Message::SetBubbleWidth>().percent, 100);
  EXPECT_FALSE(route("type-bubble-width", "", "abc"));
  EXPECT_EQ(route("begin-rename-folder", "A/B")->as<Message::BeginRenameFolder>().name, "A/B");
  EXPECT_EQ(route("rename-folder-input", "", "C")->as<Message::RenameFolderInput>().text, "C");
  EXPECT_EQ(route("request-delete-folder", "A")->as<Message::RequestDeleteFolder>().name, "A");
  EXPECT_EQ(route("new-folder-input", "", "N")->as<Message::NewFolderNameInput>().text, "N");
  EXPECT_TRUE(route("check-for-update")->as<Message::CheckForUpdate>().manual);
  EXPECT_EQ(route("check-for-update")->as<Message::CheckForUpdate>().current_version, "0.1.2");
  EXPECT_TRUE(route("set-auto-update-check", "", "true")->as<Message::SetAutoUpdateCheck>().enabled);
  // Only the exact text "true" switches the check on. Other text still gives a message, with
  // enabled false, instead of being refused.
  for (const char* other : {"false", "True", "1", ""}) {
    EXPECT_FALSE(route("set-auto-update-check", "", other)->as<Message::SetAutoUpdateCheck>().enabled) << other;
  }
  // For these actions only the message name is compared; neither an argument nor a value is sent.
  const std::pair<const char*, std::string_view> fixed[] = {
      {"close-settings", "CloseSettings"},          {"confirm-rename-folder", "ConfirmRenameFolder"},
      {"cancel-rename-folder", "CancelRenameFolder"}, {"confirm-delete-folder", "ConfirmDeleteFolder"},
      {"cancel-delete-folder", "CancelDeleteFolder"}, {"create-folder", "CreateFolder"},
      {"edit-account", "EditAccount"},              {"revoke-google-access", "RevokeGoogleAccess"},
      {"request-remove-account", "RequestRemoveAccount"}, {"confirm-remove-account", "ConfirmRemoveAccount"},
      {"cancel-remove-account", "CancelRemoveAccount"}, {"export-logs", "ExportLogs"},
  };
  for (const auto& [action, name] : fixed) EXPECT_EQ(debug_name(*route(action)), name) << action;
}

}  // namespace
}  // namespace vandorelle::ui
