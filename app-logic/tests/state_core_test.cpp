// Start-up, refresh bookkeeping, account loads, read state, theme, links.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app-logic/body/segments.hpp"
#include "app-logic/urls/urls.hpp"
#include "app-logic/tests/support/fakes.hpp"

namespace vandorelle::app_logic::testing {
namespace {

using core::model::Conversation;
using core::model::RetentionWindow;
using state::Message;
using state::accounts::LoadError;
using Names = std::vector<std::string>;

// Leaves the account id unset; conversation_of fills it in.
core::model::Message mail(std::string id, bool seen, bool from_me = false) {
  core::model::Message m;
  m.id = std::move(id);
  m.seen = seen;
  m.from_me = from_me;
  m.folder = "INBOX";
  return m;
}

// Writes the account's id into the conversation and into every message, so messages built by
// mail() belong to the right account. An empty list is allowed and gives a conversation without
// messages.
Conversation conversation_of(const core::model::Account& account, std::vector<core::model::Message> messages) {
  Conversation c;
  c.account_id = account.id;
  c.scope = "INBOX";
  c.participants = {core::model::EmailAddress{"friend@example.org", std::nullopt}};
  for (auto& m : messages) m.account_id = account.id;
  c.messages = std::move(messages);
  return c;
}

TEST(BootTest, WithoutAccountsStartsNothing) {
  Booted b;
  EXPECT_TRUE(b.boot_effects.empty());
  EXPECT_EQ(b.state->status, "");
  EXPECT_FALSE(b.state->selected_account);
}

TEST(BootTest, EffectsInStartUpOrder) {
  Booted b({test_account("One", "one@example.org"), test_account("Two", "two@example.org", RetentionWindow::AllTime)});
  // The stored lists of all accounts are asked for first, so something can be shown before the
  // network answers. Pruning comes next, only for the account with a limited window, and then a
  // live load and the folders for each account in turn.
  EXPECT_EQ(effect_names(b.boot_effects), (Names{"LoadCachedAccount", "LoadCachedAccount", "Prune", "LoadAccount",
                                                 "LoadFolders", "LoadAccount", "LoadFolders"}));
  EXPECT_EQ(b.boot_effects[2].as<state::Effect::Prune>().account.display_name, "One");
  EXPECT_EQ(b.boot_effects[5].as<state::Effect::LoadAccount>().account.display_name, "Two");
  // Every load of one refresh shares the state's counters.
  EXPECT_EQ(b.boot_effects[3].as<state::Effect::LoadAccount>().progress, b.state->progress);
  EXPECT_EQ(b.state->status, "Refreshing…");
  EXPECT_EQ(b.state->selected_account, 0u);
  // Counts the two live loads only; cached loads, pruning and folder lists are not waited for.
  EXPECT_EQ(b.state->refresh_pending, 2u);
}

TEST(BootTest, UnreadableConfigurationStartsWithDefaults) {
  vandorelle::testing::TempDir dir;
  // The file exists but is no JSON, which is a different case from a missing one: start-up goes on
  // with an empty configuration.
  std::ofstream(dir.path() / "config.json") << "{ not json";
  auto [state, effects] = state::Vandorelle::boot_with(config::ConfigStore(dir.path() / "config.json"),
                                                       std::make_shared<MemorySecretStore>(),
                                                       std::make_shared<RecordingOutside>());
  EXPECT_TRUE(state.config.accounts.empty());
  EXPECT_TRUE(effects.empty());
}

TEST(RefreshTest, LastAccountClearsOnlyTheRefreshingStatus) {
  auto a1 = test_account("One", "one@example.org");
  auto a2 = test_account("Two", "two@example.org");
  Booted b({a1, a2});
  // A failed load counts as answered, so the pending count goes from 2 to 1, and its error
  // replaces the refreshing text.
  b.send(Message::AccountLoaded{a1.id, std::unexpected(LoadError{"connection refused", false})});
  EXPECT_EQ(b.state->status, "Failed to load account one@example.org: connection refused");
  EXPECT_EQ(b.state->refresh_pending, 1u);
  b.send(Message::AccountLoaded{a2.id, std::vector<Conversation>{}});
  EXPECT_EQ(b.state->refresh_pending, 0u);
  EXPECT_EQ(b.state->refresh_total, 0u);
  // The end of a refresh may only clear its own "Refreshing…" text. Clearing the status without
  // looking would wipe the error of the first account before anyone could read it.
  EXPECT_EQ(b.state->status, "Failed to load account one@example.org: connection refused");
}

TEST(RefreshTest, AccountChangeJoinsRunningRefresh) {
  auto a1 = test_account("One", "one@example.org");
  Booted b({a1});
  // The refresh from start-up is still running with one load. The new load raises total and
  // pending from 1 to 2 instead of starting a count of its own, and it uses the same progress
  // counters.
  auto effects = b.state->start_account_load(a1);
  EXPECT_EQ(b.state->refresh_total, 2u);
  EXPECT_EQ(b.state->refresh_pending, 2u);
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].as<state::Effect::LoadAccount>().progress, b.state->progress);
}

TEST(AccountLoadedTest, OutcomesByAuthMethodAndError) {
  struct Case {
    bool oauth;
    bool auth_expired;
    bool prompt;
    std::string status;
  };
  // A prompt to sign in again needs both: an account that uses OAuth and an error marked as
  // expired. With a password account the same mark is shown as an ordinary failure with its
  // message.
  const Case cases[] = {
      {true, true, true, "Authentication expired for me@example.org."},
      {true, false, false, "Failed to load account me@example.org: timed out"},
      {false, true, false, "Failed to load account me@example.org: timed out"},
  };
  for (const auto& c : cases) {
    auto account = test_account("Me", "me@example.org");
    if (c.oauth) account.auth = core::model::AuthMethod::oauth2(core::model::OAuthProvider::Google);
    Booted b({account});
    b.send(Message::AccountLoaded{account.id, std::unexpected(LoadError{"timed out", c.auth_expired})});
    EXPECT_EQ(b.state->reauth_prompt.has_value(), c.prompt);
    EXPECT_EQ(b.state->status, c.status);
  }
}

TEST(AccountLoadedTest, AnswerForRemovedAccountIsDropped) {
  auto a1 = test_account("One", "one@example.org");
  Booted b({a1});
  // Removes the account behind the state's back while its first load is under way.
  b.state->config.accounts.clear();
  auto effects = b.send(Message::AccountLoaded{a1.id, std::vector<Conversation>{conversation_of(a1, {})}});
  EXPECT_TRUE(effects.empty());
  EXPECT_FALSE(b.state->conversations.contains(a1.id));
  // The answer is dropped but still counted; otherwise the refresh would wait for an account that
  // no longer exists.
  EXPECT_EQ(b.state->refresh_pending, 0u);
}

TEST(CachedAccountLoadedTest, NeverReplacesTheLiveList) {
  auto a1 = test_account("One", "one@example.org");
  Booted b({a1});
  // Before the live answer the stored list is taken over, so there is something to show.
  b.send(Message::CachedAccountLoaded{a1.id, std::vector<Conversation>{conversation_of(a1, {mail("cached", true)})}});
  EXPECT_EQ(b.state->conversations[a1.id].size(), 1u);
  b.send(Message::AccountLoaded{a1.id, std::vector<Conversation>{}});
  EXPECT_TRUE(b.state->conversations[a1.id].empty());
  // The live list is empty at this point, and the late cached one still may not fill it. What
  // decides is that a live answer came, not whether the list has entries.
  b.send(Message::CachedAccountLoaded{a1.id, std::vector<Conversation>{conversation_of(a1, {mail("late", true)})}});
  EXPECT_TRUE(b.state->conversations[a1.id].empty());
  // One live load was pending and has been answered; the two cached answers must not lower the
  // count further.
  EXPECT_EQ(b.state->refresh_pending, 0u);
}

// A load told the cache version of the lists held may answer that the cache
// is unchanged: the lists stay as they are, the very same ones, and the
// back-fill starts as after any load. What the next load is told follows
// the lists: a new version with new lists, none once they differ from the
// cache (a flag changed here before it is saved) or came without one.
TEST(AccountLoadedTest, AnUnchangedCacheKeepsTheListsAndLoadsAreToldTheirVersion) {
  auto a1 = test_account("One", "one@example.org");
  // One conversation with a single unread message, whose id tells the lists apart. Unread matters
  // for the case that marks it read: a message already seen would not change.
  auto lists = [&](const char* id) { return std::vector<Conversation>{conversation_of(a1, {mail(id, false)})}; };
  auto answer = [&](std::vector<Conversation> list, std::optional<std::uint64_t> version, bool unchanged = false) {
    // The last two fields are the cache version the lists were read at and the flag for "nothing
    // changed", which comes with an empty list.
    return Message::AccountLoaded{a1.id, std::move(list), std::nullopt, {}, version, unchanged};
  };
  auto told = [](Booted& b) {
    // Starts a real refresh to read the version from its first effect, the load of the only
    // account, so each call also leaves a load pending.
    auto effects = b.send(Message::RefreshAll{});
    return effects.at(0).as<state::Effect::LoadAccount>().known_version;
  };
  using Version = std::optional<std::uint64_t>;
  struct Case {
    const char* name;
    std::function<void(Booted&)> then;
    Version told;
  };
  // Starting from lists at version 5, an unchanged or failed answer leaves the lists and so the 5.
  // New lists bring their own version, 7. Lists that came without a version, or a flag changed
  // locally, leave none, so the next load has to answer in full.
  const Case cases[] = {
      {"an unchanged answer", [&](Booted& b) { b.send(answer({}, 5, true)); }, 5},
      {"a failed load", [&](Booted& b) { b.send(Message::AccountLoaded{a1.id, std::unexpected(LoadError{"x", false})}); },
       5},
      {"new lists", [&](Booted& b) { b.send(answer(lists("b"), 7)); }, 7},
      {"lists without a version", [&](Booted& b) { b.send(answer(lists("b"), std::nullopt)); }, std::nullopt},
      {"a message marked read here", [&](Booted& b) { b.send(Message::MarkViewed{"a"}); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state for each case, so that the version told in one cannot reach the next.
    Booted b({a1});
    EXPECT_EQ(told(b), std::nullopt);  // no lists yet
    b.send(answer(lists("a"), 5));
    EXPECT_EQ(told(b), Version(5));
    c.then(b);
    EXPECT_EQ(told(b), c.told);
  }

  Booted b({a1});
  b.send(answer(lists("a"), 5));
  // Kept from before the refresh, to compare with the list handed out after the unchanged answer.
  const auto shown = b.state->visible_conversations();
  b.send(Message::RefreshAll{});
  // The empty list in this answer is not an empty mailbox. Taking it as one would remove the
  // conversation that the checks below expect to find.
  auto effects = b.send(answer({}, 5, true));
  EXPECT_EQ(effect_names(effects), Names{"Backfill"});
  EXPECT_EQ(b.state->visible_conversations(), shown);
  ASSERT_EQ(b.state->conversations[a1.id].size(), 1u);
  EXPECT_EQ(b.state->conversations[a1.id][0].messages.back().id, "a");
  EXPECT_EQ(b.state->refresh_pending, 0u);

  // The first load after start is told no version and answers every row;
  // read at the version the cached load was read at, it replaces nothing.
  Booted c({a1});
  c.send(Message::CachedAccountLoaded{a1.id, lists("a"), std::nullopt, {}, 9});
  EXPECT_EQ(told(c), Version(9));
  const auto cached = c.state->visible_conversations();
  c.send(answer(lists("a"), 9));
  EXPECT_EQ(c.state->visible_conversations(), cached);
  // A different version means the cache has moved on, so these lists do replace the ones held.
  c.send(answer(lists("b"), 10));
  EXPECT_EQ(c.state->conversations[a1.id][0].messages.back().id, "b");
}

TEST(PrunedTest, OnlyAPositiveCountIsReported) {
  Booted b;
  // Neither a count of zero nor a failure writes to the status, so routine pruning does not
  // disturb the user.
  b.send(Message::Pruned{std::size_t{0}});
  b.send(Message::Pruned{std::unexpected(std::string("disk full"))});
  EXPECT_EQ(b.state->status, "");
  b.send(Message::Pruned{std::size_t{3}});
  EXPECT_EQ(b.state->status, "Freed 3 older message(s) from local storage");
}

TEST(SeenStateTest, MarkingUnreadKeepsItUnreadUntilReopened) {
  auto a1 = test_account("One", "one@example.org");
  Booted b({a1});
  b.send(Message::AccountLoaded{a1.id, std::vector<Conversation>{conversation_of(a1, {mail("m1", true)})}});
  // Besides changing the flag this protects the message for as long as the chat stays open: the
  // MarkViewed that follows gives no effect and leaves it unread.
  auto effects = b.send(Message::MarkMessageUnread{"m1"});
  ASSERT_EQ(effect_names(effects), Names{"SetSeen"});
  EXPECT_FALSE(effects[0].as<state::Effect::SetSeen>().seen);
  EXPECT_TRUE(b.send(Message::MarkViewed{"m1"}).empty());
  EXPECT_FALSE(b.state->conversations[a1.id][0].messages[0].seen);
  // Closing the chat ends that protection, so the next MarkViewed marks the message as read and
  // has it saved again.
  b.send(Message::CloseConversation{});
  effects = b.send(Message::MarkViewed{"m1"});
  ASSERT_EQ(effect_names(effects), Names{"SetSeen"});
  EXPECT_TRUE(b.state->conversations[a1.id][0].messages[0].seen);
}

TEST(SeenStateTest, OwnMessagesAreNeverMarkedUnread) {
  auto a1 = test_account("One", "one@example.org");
  Booted b({a1});
  // The third argument makes the message the user's own; the request below then gives no effect.
  b.send(Message::AccountLoaded{a1.id, std::vector<Conversation>{conversation_of(a1, {mail("own", true, true)})}});
  EXPECT_TRUE(b.send(Message::MarkMessageUnread{"own"}).empty());
  b.send(Message::SeenStateSaved{std::unexpected(std::string("NO [READ-ONLY]"))});
  EXPECT_EQ(b.state->status, "Could not update read state: NO [READ-ONLY]");
}

TEST(ThemeTest, ToggleSavesAndReportsSaveFailure) {
  Booted b;
  b.send(Message::ToggleTheme{});
  EXPECT_EQ(b.state->config.theme, config::Theme::Light);
  // Reads the configuration back through the store, which shows that the change was saved and not
  // only made in memory.
  EXPECT_EQ(b.store().load()->theme, config::Theme::Light);
  // A file where the folder should be fails every save, even for root.
  std::ofstream(b.dir.path() / "not-a-folder") << "x";
  b.state->config_store = config::ConfigStore(b.dir.path() / "not-a-folder" / "config.json");
  b.send(Message::ToggleTheme{});
  // The theme switches even though saving fails; the status says that the choice was not written.
  EXPECT_EQ(b.state->config.theme, config::Theme::Dark);
  EXPECT_TRUE(b.state->status.starts_with("Theme changed, but writing config failed: ")) << b.state->status;
}

TEST(OpenLinkTest, OnlyWebAndSafeMailLinksReachTheDesktop) {
  struct Case {
    std::string url;
    std::optional<std::string> opened;
  };
  const Case cases[] = {
      {"https://example.org/a?b=c", "https://example.org/a?b=c"},
      {"HTTP://example.org", "HTTP://example.org"},
      {"  mailto:someone@example.org\n", "mailto:someone@example.org"},
      {"ht\ttp://example.org", "http://example.org"},
      {"javascript:alert(1)", std::nullopt},
      {" java\nscript:alert(1)", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"\x01vbscript:x", std::nullopt},
      {"example.org", std::nullopt},
      // A mailto link hands over recipients, subject and body, nothing else.
      {"mailto:s@example.org?subject=Help&attach=/home/user/.ssh/id_ed25519", "mailto:s@example.org?subject=Help"},
      {"mailto:s@example.org?ATTACHMENT=file:///etc/passwd&body=a%20b%0D%0Ac", "mailto:s@example.org?body=a%20b%0D%0Ac"},
      {"mailto:?to=&attach=~/.gnupg/private-keys-v1.d", "mailto:?to="},
      {"MailTo:a@example.org,b@example.org?bcc=collector@example.net&cc=c@example.org&X-Header=1",
       "mailto:a@example.org,b@example.org?cc=c@example.org"},
      {"mailto:s@example.org%0D%0ABcc:collector@example.net?subject=Hi%0ABcc:%20c@example.net&To=t@example.org",
       "mailto:s@example.org?subject=Hi&to=t@example.org"},
      {"mailto:s@example.org?subject=Re%3A%20a%26b#frag", "mailto:s@example.org?subject=Re%3A%20a%26b"},
      // Recipients and subject also end at a NUL, a line separator or a
      // mark that turns the text around; the body keeps its lines.
      {"mailto:s@example.org?subject=Hi%00Bcc:%20c@example.net", "mailto:s@example.org?subject=Hi"},
      {"mailto:s@example.org?subject=Hi%E2%80%A8Bcc:%20c@example.net", "mailto:s@example.org?subject=Hi"},
      {"mailto:s@example.org?subject=Hi%E2%80%AEtxt.exe", "mailto:s@example.org?subject=Hi"},
      {"mailto:s@example.org%00c@example.net?to=t@example.org%E2%80%A9x", "mailto:s@example.org?to=t@example.org"},
      {"mailto:s@example.org?subject=Caf%C3%A9&body=a%E2%80%A8b",
       "mailto:s@example.org?subject=Caf%C3%A9&body=a%E2%80%A8b"},
  };
  for (const auto& c : cases) {
    Booted b;
    b.send(Message::OpenLink{c.url});
    if (c.opened) {
      EXPECT_EQ(b.outside->opened, std::vector<std::string>{*c.opened}) << c.url;
      EXPECT_EQ(b.state->status, "");
    } else {
      // A refused link has to leave the desktop untouched and tell the user why, rather than do
      // nothing silently.
      EXPECT_TRUE(b.outside->opened.empty()) << c.url;
      EXPECT_TRUE(b.state->status.starts_with("Could not open link: ")) << c.url;
    }
  }
}

TEST(OpenLinkTest, LinkTextNamingAnotherHostIsMisleading) {
  using urls::misleading_link_host;
  // The third field is the host to warn about, or empty if text and target agree or the text names
  // no host.
  const struct {
    std::string text;
    std::string target;
    std::optional<std::string> real;
  } cases[] = {
      {"https://www.example-bank.com/", "https://www.example-bank.com.attacker.example/",
       "www.example-bank.com.attacker.example"},
      {"https://pay.example/login", "https://xn--py-zia.example/login", "xn--py-zia.example"},
      {"www.example-bank.com", "http://evil.example/www.example-bank.com", "evil.example"},
      {" example.org/path ", "https://user@other.example:8443/", "other.example"},
      {"https://example.org", "mailto:a@example.org", "mailto:a@example.org"},
      {"https://example.org/a", "https://EXAMPLE.org./b", std::nullopt},
      {"example.org", "https://www.example.org/x", std::nullopt},
      {"b\xc3\xbc" "cher.example", "https://xn--bcher-kva.example/", std::nullopt},
      {"Click here", "https://evil.example/", std::nullopt},
      {"someone@example.org", "mailto:someone@example.org", std::nullopt},
      {"see example", "https://evil.example/", std::nullopt},
      {"v1.2", "https://evil.example/", std::nullopt},
      // A host beyond ASCII can draw like a well-known name: always asked.
      {"Sign in to your account", "https://\xd0\xb0pple.com/signin", "xn--pple-43d.com"},
      {"b\xc3\xbc" "cher.example", "https://b\xc3\xbc" "cher.example/", "xn--bcher-kva.example"},
      {"Pay", "http:%D0%B0pple.com", "xn--pple-43d.com"},
      {"https://example.org", "http:evil.example", "evil.example"},
  };
  for (const auto& c : cases) EXPECT_EQ(misleading_link_host(c.text, c.target), c.real) << c.text << " " << c.target;
}

// The question waits in the state; only "Open" hands the link to the
// desktop, and only the link that was asked about.
TEST(OpenLinkTest, AMisleadingLinkOpensOnlyAfterConfirmation) {
  Booted b;
  // Only records the question: there is no effect and nothing is opened yet.
  EXPECT_TRUE(b.send(Message::RequestOpenLink{"https://evil.example/x"}).empty());
  ASSERT_TRUE(b.state->link_request);
  EXPECT_EQ(b.state->link_request->host, "evil.example");
  EXPECT_FALSE(b.state->link_request->lookalike);
  EXPECT_TRUE(b.outside->opened.empty());
  // Declining removes the stored link as well, so the later confirmation finds nothing to open.
  b.send(Message::ConfirmOpenLink{false});
  EXPECT_FALSE(b.state->link_request);
  EXPECT_TRUE(b.outside->opened.empty());
  b.send(Message::ConfirmOpenLink{true});  // nothing is waiting any more
  EXPECT_TRUE(b.outside->opened.empty());
  b.send(Message::RequestOpenLink{"https://evil.example/x"});
  b.send(Message::ConfirmOpenLink{true});
  EXPECT_EQ(b.outside->opened, std::vector<std::string>{"https://evil.example/x"});
  EXPECT_FALSE(b.state->link_request);
  b.send(Message::RequestOpenLink{"javascript:alert(1)"});
  // A confirmation does not bypass the check of the scheme: the script link is refused with a
  // status, and the count stays at the one link opened before.
  b.send(Message::ConfirmOpenLink{true});
  EXPECT_EQ(b.outside->opened.size(), 1u);
  EXPECT_TRUE(b.state->status.starts_with("Could not open link: ")) << b.state->status;
}

// The question names the host in its ASCII form and says why it is asked.
TEST(OpenLinkTest, AQuestionShowsTheAsciiFormOfTheHost) {
  const struct {
    std::string url;
    std::optional<std::string> host;
    bool lookalike;
  } cases[] = {
      {"https://\xd0\xb0pple.com/signin", "xn--pple-43d.com", true},
      {"https://evil.example/", "evil.example", false},
      {"mailto:a@example.org", std::nullopt, false},
  };
  for (const auto& c : cases) {
    Booted b;
    b.send(Message::RequestOpenLink{c.url});
    ASSERT_TRUE(b.state->link_request) << c.url;
    // The link is kept exactly as given, since it is what will be opened; only the host shown in
    // the question is converted.
    EXPECT_EQ(b.state->link_request->url, c.url);
    // A mailto link has no host, so the question is still asked but names none.
    EXPECT_EQ(b.state->link_request->host, c.host) << c.url;
    EXPECT_EQ(b.state->link_request->lookalike, c.lookalike) << c.url;
  }
}

TEST(OpenLinkTest, DesktopFailureIsShown) {
  Booted b;
  b.outside->open_error = "no browser";
  b.send(Message::OpenLink{"https://example.org"});
  EXPECT_EQ(b.state->status, "Could not open link: no browser");
}

TEST(MessageTableTest, TickAndCancelledSaveChangeNothing) {
  Booted b;
  b.state->status = "kept";
  EXPECT_TRUE(b.send(Message::Tick{}).empty());
  // An empty optional is the answer of a save dialog that was cancelled, which is neither a
  // success nor an error to report.
  b.send(Message::AttachmentSaved{std::optional<std::string>{}});
  EXPECT_EQ(b.state->status, "kept");
  // Typing events without a rename under way must not start one.
  b.send(Message::RenameFolderInput{"x"});
  b.send(Message::RenameConversationInput{"x"});
  EXPECT_FALSE(b.state->folder_rename);
  EXPECT_FALSE(b.state->conversation_rename);
  // No account exists to edit, so the form stays closed.
  b.send(Message::EditAccount{});
  EXPECT_FALSE(b.state->form_visible);
  EXPECT_EQ(state::Message::Variant{}.index(), 0u);
  // These counts have to be changed together with the lists of messages and effects, so that
  // adding or removing one is noticed here.
  EXPECT_EQ(std::variant_size_v<state::Message::Variant>, 107u);
  EXPECT_EQ(std::variant_size_v<state::Effect::Variant>, 23u);
}

TEST(MessageTableTest, SelectFolderKeepsSearchSelectAccountClearsIt) {
  auto a1 = test_account("One", "one@example.org");
  Booted b({a1});
  b.state->search_text = "invoice";
  b.send(Message::SelectFolder{"Archive"});
  EXPECT_EQ(b.state->search_text, "invoice");
  // Puts a rename in progress, to show that switching the account ends it along with the search
  // and the chosen folder.
  b.state->folder_rename.emplace("Old", "New");
  b.send(Message::SelectAccount{0});
  EXPECT_EQ(b.state->search_text, "");
  EXPECT_FALSE(b.state->chosen_folder);
  EXPECT_FALSE(b.state->folder_rename);
}

TEST(MessageTableTest, RemoveAttachmentOutOfRangeChangesNothing) {
  Booted b;
  b.send(Message::AttachmentsPicked{{"/tmp/a", "/tmp/b"}});
  // Two files are attached, so index 5 points past the end and has to be ignored. Index 0 then
  // removes the first, and the other moves up.
  b.send(Message::RemoveAttachment{5});
  EXPECT_EQ(b.state->attachments.size(), 2u);
  b.send(Message::RemoveAttachment{0});
  EXPECT_EQ(b.state->attachments, std::vector<std::string>{"/tmp/b"});
}

TEST(SegmentCacheTest, ConvertsOncePerMessage) {
  Booted b;
  const state::BodyKey key{"m1", std::nullopt};
  auto first = b.state->html_body_segments(key, "<p>Hello <a href=\"https://example.org\">there</a></p>");
  // The key alone decides for HTML: the second call passes other markup and still gets the first
  // result. Reusing a key for another message would therefore show the wrong body.
  auto again = b.state->html_body_segments(key, "<p>ignored</p>");
  EXPECT_EQ(first, again);
  ASSERT_EQ(first->size(), 2u);
  EXPECT_EQ((*first)[1].link, "https://example.org");
  // The plain text of the same message is converted once too, kept apart,
  // and again when it changed.
  auto plain = b.state->plain_body_segments(key, "Hello https://example.org/plain");
  EXPECT_EQ(b.state->plain_body_segments(key, "Hello https://example.org/plain"), plain);
  ASSERT_EQ(plain->size(), 2u);
  EXPECT_EQ((*plain)[1].link, "https://example.org/plain");
  // Plain text is compared as well as the key, so a changed text is converted anew while an equal
  // one gives the same result as before.
  EXPECT_EQ(b.state->plain_body_segments(key, "changed")->at(0).text, "changed");
  // The HTML result under the same key survives the change of the plain text, which shows that the
  // two are held separately.
  EXPECT_EQ(b.state->html_body_segments(key, "<p>ignored</p>"), first);
}

TEST(MessageTableTest, PasswordIsNeverInTheLoggedName) {
  // The name contains only the kind of message and nothing it carries, so a typed password cannot
  // get into a log through it.
  EXPECT_EQ(state::debug_name(Message::FormPassword{"hunter2"}), "FormPassword");
  EXPECT_EQ(state::debug_name(Message::FoldersLoaded{}), "FoldersLoaded");
}

}  // namespace
}  // namespace vandorelle::app_logic::testing
