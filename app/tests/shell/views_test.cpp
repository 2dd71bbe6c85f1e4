/*
 * Builds pages from a booted application state and checks the node tree that Root returns:
 * sidebar, main area, account view and dialogs. Most tests construct Booted, with or without test
 * accounts, change fields of its state, call Root, then search the result with find_all and
 * compare tags, attributes and texts. A state changed after that call needs a new one. The matches
 * are pointers into the page that was searched, so that page has to stay alive and unchanged while
 * they are used. A few checks skip the tree and call account_buttons, progress_width or
 * window_title directly.
 */
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/tests/shell/shell.hpp"
#include "app/ui/views/views.hpp"

namespace vandorelle::ui {
namespace {

using namespace testing;

// The reference points into `page`, not into the temporary list of matches, so it is valid as long
// as the page is. Without a sidebar, at(0) throws and the test fails.
const Node& sidebar_of(const std::vector<Node>& page) { return *find_all(page, has_class("panel sidebar")).at(0); }

// Gives one entry per direct child, in page order. A child without text gives an empty string, so
// entries and children share their positions.
std::vector<std::string> sidebar_texts(const std::vector<Node>& page) {
  std::vector<std::string> texts;
  for (const Node& child : sidebar_of(page).children()) texts.push_back(text_of(child));
  return texts;
}

TEST(RootView, NoAccountShowsTheWelcomeAndABareSidebar) {
  Booted b;
  const auto page = Root(*b.state);
  // The indexing below relies on these two nodes, so a wrong count has to stop the test here.
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].tag(), "style");
  EXPECT_EQ(attr(&page[1], "class"), "theme-root");
  EXPECT_EQ(attr(&page[1], "data-theme"), "dark");
  EXPECT_EQ(find_all(page, has_tag_text("h2", "Welcome to Vandorelle")).size(), 1u);
  // With no accounts only the four fixed children are left, the second without text. The sun goes
  // with the dark theme expected above: the switch shows the theme it would change to.
  EXPECT_EQ(sidebar_texts(page), (std::vector<std::string>{"+", "", "☀", "⚙"}));
  EXPECT_TRUE(find_all(page, has_class("toolbar panel")).empty());
}

TEST(RootView, MainAreaByPrecedence) {
  struct Case {
    bool form, settings;
    Node (*shown)(const Vandorelle&);
  };
  // The first row sets both flags, so the form has to win over the settings page. The second shows
  // settings winning over the selected account, and the last falls through to the account body.
  const Case cases[] = {{true, true, forms::AddForm}, {false, true, settings::SettingsPage}, {false, false, AccountBody}};
  for (const Case& c : cases) {
    Booted b({test_account("Work", "w@example.org")});
    b.state->selected_account = 0;
    b.state->form_visible = c.form;
    b.state->settings_open = c.settings;
    const auto page = Root(*b.state);
    const Node& app = *find_all(page, has_class("app")).at(0);
    ASSERT_EQ(app.children().size(), 2u);
    // The expected view is built from the same state and compared as a whole node, so this checks
    // which view is chosen, not what it contains.
    EXPECT_EQ(app.children()[1], c.shown(*b.state)) << c.form << c.settings;
  }
}

TEST(Sidebar, LettersAndTheMarkedAccount) {
  auto fox = test_account("A", "a@example.org");
  fox.icon = core::model::Icon::Fox;
  auto panda = test_account("B", "b@example.org");
  panda.icon = core::model::Icon::Panda;
  auto penguin = test_account("C", "c@example.org");
  penguin.icon = core::model::Icon::Penguin;
  Booted b({fox, panda, penguin});
  b.state->selected_account = 1;
  b.state->config.theme = config::Theme::Light;
  // The letters follow the icons, not the names A, B and C. Panda and Penguin both give P, so only
  // the index tells those two buttons apart.
  EXPECT_EQ(sidebar::account_buttons(*b.state),
            (std::vector<sidebar::AccountButton>{{0, "F", false}, {1, "P", true}, {2, "P", false}}));
  const auto page = Root(*b.state);
  EXPECT_EQ(attr(&sidebar_of(page).children()[1], "class"), "icon-btn primary");
  EXPECT_EQ(sidebar_of(page).children()[1].key(), "1");
  // The three account buttons come first, then the plus at 3 and the textless child at 4, which
  // puts the theme switch at 5. Another number of accounts shifts it.
  const Node& theme = sidebar_of(page).children()[5];
  EXPECT_EQ(text_of(theme), "🌙");
  EXPECT_EQ(attr(&theme, "title"), "Switch to dark theme");

  b.state->form_visible = true;  // the form marks no account
  for (const auto& button : sidebar::account_buttons(*b.state)) EXPECT_FALSE(button.selected);
}

TEST(AccountView, ToolbarProgressAndStatusFollowTheRefresh) {
  Booted b({test_account("Work", "w@example.org")});
  b.state->selected_account = 0;
  b.state->refresh_pending = 1;
  // With a total of zero the bar is still drawn, at 0%.
  b.state->progress->total = 0;
  b.state->status.clear();
  auto page = Root(*b.state);
  ASSERT_EQ(find_all(page, has_class("progress")).size(), 1u);
  EXPECT_EQ(attr(&find_all(page, has_class("progress"))[0]->children()[0], "style"), "width: 0%;");
  const auto busy = find_all(page, has_tag_text("button", "Refreshing…"));
  ASSERT_EQ(busy.size(), 1u);
  // Only the presence of the attribute counts, since HTML disables a button whatever value it
  // holds.
  EXPECT_NE(busy[0]->attribute("disabled"), nullptr);
  EXPECT_TRUE(find_all(page, has_class("status panel")).empty());

  b.state->refresh_pending = 0;
  b.state->status = "Synced";
  // The nodes that `busy` points to end with the old page, so everything below searches again.
  page = Root(*b.state);
  EXPECT_TRUE(find_all(page, has_class("progress")).empty());
  const auto idle = find_all(page, has_tag_text("button", "Refresh"));
  ASSERT_EQ(idle.size(), 1u);
  EXPECT_EQ(idle[0]->attribute("disabled"), nullptr);
  EXPECT_EQ(text_of(*find_all(page, has_class("status panel")).at(0)), "Synced");
  EXPECT_EQ(find_all(page, has_tag_text("span", "Work")).size(), 1u);
}

TEST(AccountView, FolderSelectorMarksTheActiveFolderByExactName) {
  Booted b({test_account("Work", "w@example.org")});
  b.state->selected_account = 0;
  // The two names differ only in case, so a comparison that ignored case would mark both options.
  b.state->folders[b.state->config.accounts[0].id] = {"Archive", "archive"};
  b.state->chosen_folder = "archive";
  const auto root = Root(*b.state);  // the matches point into it
  const auto selects = find_all(root, [](const Node& n) { return attr(&n, "data-on-change") == "select-folder"; });
  ASSERT_EQ(selects.size(), 1u);
  const auto& options = selects[0]->children();
  std::vector<std::string> selected;
  for (const Node& node : options) {
    const Node* option = &node;
    if (option->attribute("selected") != nullptr) selected.push_back(attr(option, "value"));
  }
  EXPECT_GE(options.size(), 3u);
  EXPECT_EQ(selected, std::vector<std::string>{"archive"});
}

TEST(AccountView, OutOfRangeSelectionShowsTheWelcome) {
  Booted b({test_account("Work", "w@example.org")});
  // With one account, 0 is the only valid index. 3 has to act as no selection, both in the page
  // and in the title.
  b.state->selected_account = 3;
  EXPECT_EQ(find_all(Root(*b.state), has_tag_text("h2", "Welcome to Vandorelle")).size(), 1u);
  EXPECT_EQ(window_title(*b.state), "Vandorelle");
  b.state->selected_account = 0;
  EXPECT_EQ(window_title(*b.state), "Vandorelle — Work");
}

TEST(AccountView, ProgressWidth) {
  struct Case {
    std::uint64_t fetched, to_fetch;
    std::string width;
  };
  // A zero total gives 0% even when something was fetched, and 12 of 8 stops at 100%. The last row
  // fixes the order of the steps in single precision: 1/3 rounded first and then multiplied by 100
  // prints 33.333336, while 100/3 would print 33.333332.
  const Case cases[] = {{0, 0, "width: 0%;"},      {5, 0, "width: 0%;"},     {3, 8, "width: 37.5%;"},
                        {8, 8, "width: 100%;"},    {12, 8, "width: 100%;"},  {1, 3, "width: 33.333336%;"}};
  for (const Case& c : cases) EXPECT_EQ(progress_width(c.fetched, c.to_fetch), c.width) << c.fetched << "/" << c.to_fetch;
}

TEST(Dialogs, TextsButtonsAndBackdrop) {
  Booted b({test_account("Work", "w@example.org")});
  // Each question has its own state field and its own backdrop, so all three can be open at once.
  b.state->confirm_delete = true;
  b.state->checked = {"m1", "m2", "m3"};
  b.state->remote_content_request = "<id@x>";
  b.state->reauth_prompt = b.state->config.accounts[0].id;
  const auto page = Root(*b.state);
  const auto backdrops = find_all(page, has_class("modal-backdrop"));
  ASSERT_EQ(backdrops.size(), 3u);
  // The heading, the text and both button labels are joined without separators. The 3 is the
  // number of checked messages.
  EXPECT_EQ(text_of(*backdrops[0]), "Delete permanentlyDelete 3 email(s) forever? This cannot be undone.Yes, deleteNo");
  struct Expect {
    std::string backdrop_action, first_action, first_class, arg;
  };
  // Rows are in page order. The backdrop action is also that of the second button, so a click
  // beside the panel means the same as declining.
  const Expect want[] = {{"cancel-delete-checked", "confirm-delete-checked", "danger", "<none>"},
                         {"refuse-remote-content", "display-remote-content", "primary", "<id@x>"},
                         {"dismiss-reauth", "confirm-reauth", "primary", "<none>"}};
  for (std::size_t i = 0; i < 3; ++i) {
    const Node& backdrop = *backdrops[i];
    const Node& panel = backdrop.children().at(0);
    const Node& first = panel.children().at(2).children().at(0);
    const Node& second = panel.children().at(2).children().at(1);
    EXPECT_EQ(attr(&backdrop, "data-on-click"), want[i].backdrop_action);
    EXPECT_EQ(attr(&second, "data-on-click"), want[i].backdrop_action);
    EXPECT_EQ(attr(&first, "data-on-click"), want[i].first_action);
    EXPECT_EQ(attr(&first, "class"), want[i].first_class);
    EXPECT_EQ(attr(&first, "data-arg"), want[i].arg);
    EXPECT_EQ(attr(&panel, "class"), "panel modal");
    EXPECT_NE(panel.attribute("data-stop-click"), nullptr);  // a click on the panel is not a backdrop click
  }
}

// The link question names the host on one unbreakable line and says why it
// asks; a target without a host may wrap anywhere.
TEST(Dialogs, LinkQuestionKeepsTheHostWhole) {
  // The flag picks the reason given: true for look-alike letters, false for a text naming another
  // site. A host, when present, is shown in place of the full address; without one, as for
  // mailto:, the whole target is shown.
  const struct {
    app_logic::state::LinkRequest request;
    std::string text;
    std::string where_class, where_style;
  } cases[] = {
      {{"https://\xd0\xb0pple.com/", "xn--pple-43d.com", true},
       "This link leads to xn--pple-43d.com, a site whose name is written in letters that can look like those of "
       "another name. Open it anyway?",
       "link-host", "<none>"},
      {{"https://evil.example/", "evil.example", false},
       "The text of this link names another site than the one it opens. It leads to evil.example. Open it anyway?",
       "link-host", "<none>"},
      {{"mailto:a@example.org", std::nullopt, false},
       "The text of this link names another site than the one it opens. It leads to mailto:a@example.org. Open it "
       "anyway?",
       "<none>", "overflow-wrap: anywhere;"},
  };
  for (const auto& c : cases) {
    Booted b;
    b.state->link_request = c.request;
    const auto page = Root(*b.state);
    const auto backdrops = find_all(page, has_class("modal-backdrop"));
    ASSERT_EQ(backdrops.size(), 1u);
    const Node& text = backdrops[0]->children().at(0).children().at(1);
    EXPECT_EQ(text_of(text), c.text);
    // The lead-in is child 0 and the target has a span of its own, so it can be styled apart from
    // the sentence.
    const Node& where = text.children().at(1);
    EXPECT_EQ(where.tag(), "span");
    EXPECT_EQ(attr(&where, "class"), c.where_class) << c.text;
    EXPECT_EQ(attr(&where, "style"), c.where_style) << c.text;
  }
}

}  // namespace
}  // namespace vandorelle::ui
