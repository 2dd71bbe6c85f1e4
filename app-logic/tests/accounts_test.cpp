// Account form validation, adding and editing accounts, Google sign-in and
// revocation, per-account settings and removal, through a secret store that
// fails on demand.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app-logic/state/account_form.hpp"
#include "app-logic/tests/support/fakes.hpp"
#include "providers/imap/store/location.hpp"

namespace vandorelle::app_logic::testing {
namespace {

using core::model::ConnectionSecurity;
using core::model::RetentionWindow;
using state::Effect;
using state::Message;
using Names = std::vector<std::string>;

// Tests look for this exact text in the saved config and in the status line, so it must not occur
// there for any other reason.
constexpr std::string_view kPassword = "s3cret-Pa55";
// The whole text of the error that the memory store gives while `fail` is set. Tests append it to
// the sentence the application puts in front.
const std::string kLocked = "credential store error: the keyring is locked";

// Fails every write of one kind of item; the rest as the memory store.
class KindFailingStore final : public config::secret_store::SecretStore {
 public:
  // The refusal comes before the inner store is touched, so an item of the failing kind cannot end
  // up in `inner`.
  std::expected<void, ConfigError> set(const core::Uuid& id, SecretKind kind, std::string_view secret) const override {
    if (kind == failing) return std::unexpected(ConfigError(config::KeyringError{"write refused"}));
    return inner.set(id, kind, secret);
  }
  std::expected<std::optional<std::string>, ConfigError> get(const core::Uuid& id, SecretKind kind) const override {
    return inner.get(id, kind);
  }
  // Deleting works for the failing kind too, so code that cleans up after a refused write can
  // succeed.
  std::expected<void, ConfigError> delete_secret(const core::Uuid& id, SecretKind kind) const override {
    return inner.delete_secret(id, kind);
  }
  MemorySecretStore inner;
  // Adding a password account stores the password under both Imap and Smtp. Refusing one of the
  // two creates the half-stored state that has to be cleaned up.
  SecretKind failing = SecretKind::Smtp;
};

// Differs from a test account in the sign-in method alone, which is what decides between a typed
// password and a Google token in the tests below.
core::model::Account google_account(std::string name, std::string address) {
  auto account = test_account(std::move(name), std::move(address));
  account.auth = core::model::AuthMethod::oauth2(core::model::OAuthProvider::Google);
  return account;
}

// Each row is one form with its expected error. Rows with two faults fix the order of the checks:
// the e-mail comes before the hosts, and the IMAP port before the SMTP port ("65536" with "x"
// reports the IMAP port).
TEST(BuildImapAccountTest, ValidationTable) {
  struct Case {
    const char* email;
    const char* imap_host;
    const char* imap_port;
    const char* smtp_port;
    const char* error;  // nullptr: valid
  };
  // Ports are trimmed and may have one leading plus or zeros: " 993 ", "+465" and "0993" all pass.
  // The valid range ends at 65535, and a number too long for 64 bits must be refused, not wrapped
  // round into the range. The ideographic space U+3000 after an address is trimmed like an
  // ordinary blank.
  const Case cases[] = {
      {"me@example.org", "imap.x", "993", "465", nullptr},
      {"  me@example.org\u3000", "imap.x", " 993 ", "+465", nullptr},
      {"me@ex@ample.org", "imap.x", "0993", "65535", nullptr},  // a dot after the first "@"
      {"me@example", "imap.x", "993", "465", "Enter a valid email address."},
      {"@example.org", "imap.x", "993", "465", "Enter a valid email address."},
      {"example.org", "", "993", "465", "Enter a valid email address."},  // e-mail checked first
      {"me@example.org", " ", "993", "465", "Both IMAP and SMTP server hostnames are required."},
      {"me@example.org", "imap.x", "0", "465", "IMAP port must be a number (1–65535)."},
      {"me@example.org", "imap.x", "65536", "x", "IMAP port must be a number (1–65535)."},
      {"me@example.org", "imap.x", "993a", "465", "IMAP port must be a number (1–65535)."},
      {"me@example.org", "imap.x", "", "465", "IMAP port must be a number (1–65535)."},
      {"me@example.org", "imap.x", "+", "465", "IMAP port must be a number (1–65535)."},
      {"me@example.org", "imap.x", "-993", "465", "IMAP port must be a number (1–65535)."},
      {"me@example.org", "imap.x", "99999999999999999999", "465", "IMAP port must be a number (1–65535)."},
      {"me@example.org", "imap.x", "993", "", "SMTP port must be a number (1–65535)."},
  };
  for (const auto& c : cases) {
    // The fields are name, e-mail, IMAP host and port, SMTP host and port, then both securities.
    // The SMTP host is fixed, so the row with a blank host tests the IMAP one.
    auto built = state::accounts::build_imap_account({"", c.email, c.imap_host, c.imap_port, "smtp.x", c.smtp_port,
                                                      ConnectionSecurity::Tls, ConnectionSecurity::Tls});
    if (c.error == nullptr) {
      EXPECT_TRUE(built.has_value()) << c.email << " " << c.imap_port << " " << c.smtp_port;
    } else {
      // Reading error() of a result that holds an account is undefined, so a wrongly accepted form
      // has to end the test here.
      ASSERT_FALSE(built.has_value()) << c.email << " " << c.imap_port;
      EXPECT_EQ(built.error(), c.error) << c.email << " " << c.imap_port;
    }
  }
}

// Blanks around the texts and the plus sign in "+993" must be gone from the account, and each
// server must keep its own security setting.
TEST(BuildImapAccountTest, FillsBothServers) {
  auto built = state::accounts::build_imap_account({"  ", " me@example.org ", " imap.x ", "+993", " smtp.x", "587",
                                                    ConnectionSecurity::Tls, ConnectionSecurity::StartTls});
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->display_name, "me@example.org");  // an empty name gives the e-mail
  EXPECT_EQ(built->own_addresses.at(0).address, "me@example.org");
  // Compares the whole config at once. The last field is the login name, which is the trimmed
  // e-mail address, as the form has no field for it.
  EXPECT_EQ(built->imap, (core::model::ImapConfig{"imap.x", 993, ConnectionSecurity::Tls, "me@example.org"}));
  ASSERT_TRUE(built->smtp);
  EXPECT_EQ(built->smtp->host, "smtp.x");
  EXPECT_EQ(built->smtp->port, 587);
  EXPECT_EQ(built->smtp->security, ConnectionSecurity::StartTls);
  EXPECT_EQ(built->smtp->username, "me@example.org");
  EXPECT_EQ(built->smtp->from.address, "me@example.org");
  EXPECT_FALSE(built->smtp->from.display_name);
  EXPECT_FALSE(built->auth.is_oauth2());
  // The form given above has no retention or bubble width, so these two are the defaults of a new
  // account.
  EXPECT_EQ(built->retention, RetentionWindow::Days7);
  EXPECT_EQ(built->bubble_width_pct, 85);
}

// ---------------------------------------------------------------- adding and editing

struct AccountsTest : ::testing::Test {
  // The default argument lets the test framework build the fixture with no accounts, while a
  // derived fixture can pass its own. Each test gets a new fixture, so no state carries over
  // between tests, but it does between the rows of a table inside one test.
  explicit AccountsTest(std::vector<core::model::Account> accounts = {}) : b(std::move(accounts)) {}
  // Goes through the same messages as typing in the form, starting with the one that opens it. The
  // result is a form that can be submitted as it stands; a test then spoils or replaces single
  // fields.
  void fill_form(std::string email = "new@example.org") {
    b.send(Message::ShowAddAccount{});
    b.send(Message::FormName{"New"});
    b.send(Message::FormEmail{std::move(email)});
    b.send(Message::FormImapHost{"imap.example.org"});
    b.send(Message::FormImapPort{"993"});
    b.send(Message::FormSmtpHost{"smtp.example.org"});
    b.send(Message::FormSmtpPort{"465"});
    b.send(Message::FormPassword{std::string(kPassword)});
  }
  // Returns the raw text, not the parsed config, so a password would be found under whatever key
  // it was written. A missing file gives an empty string, so "not found" proves something only
  // once another text has been found.
  std::string saved_config() const {
    std::ifstream in(b.dir.path() / "config.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Needs at least one account, as back() on an empty vector is undefined. Callers assert the
  // number of accounts first.
  const core::model::Account& last() const { return b.state->config.accounts.back(); }
  // The answer of the sign-in that `started` began.
  static Message sign_in_answer(const std::vector<Effect>& started, std::expected<std::string, std::string> result) {
    // Copies the account id and the cancel handle from the effect, because the answer has to name
    // the sign-in it belongs to: answers of an ended sign-in are dropped. at(0) throws if no
    // sign-in was started.
    const auto& sign_in = started.at(0).as<Effect::GoogleSignIn>();
    return Message::GoogleSignInFinished{std::move(result), sign_in.account_id, sign_in.cancel};
  }
  std::optional<std::string> secret(const core::Uuid& id, SecretKind kind) const {
    // Looks in the map itself and not through get(), so the result does not depend on the store's
    // `fail` switch.
    auto it = b.secrets->items.find({id, kind});
    return it == b.secrets->items.end() ? std::nullopt : std::optional<std::string>(it->second);
  }

  // send() returns the effects a message asks for. The tests inspect them and send the matching
  // answers by hand, so no browser or server takes part.
  Booted b;
};

TEST_F(AccountsTest, AddingAPasswordAccount) {
  fill_form();
  auto effects = b.send(Message::SubmitImapAccount{});
  ASSERT_EQ(b.state->config.accounts.size(), 1u);
  EXPECT_EQ(last().display_name, "New");
  EXPECT_EQ(secret(last().id, SecretKind::Imap), kPassword);
  EXPECT_EQ(secret(last().id, SecretKind::Smtp), kPassword);
  ASSERT_EQ(effect_names(effects), Names{"LoadAccount"});
  EXPECT_EQ(effects[0].as<Effect::LoadAccount>().progress, b.state->progress);
  EXPECT_EQ(b.state->status, "Refreshing…");  // the load's status replaces "Added …"
  // No account existed before, so this load is the one pending and starts a refresh of its own.
  EXPECT_EQ(b.state->refresh_pending, 1u);
  EXPECT_EQ(b.state->selected_account, 0u);
  EXPECT_FALSE(b.state->form_visible);
  // The password must not stay in the form state once it has been handed to the secret store.
  EXPECT_TRUE(b.state->form.password.empty());
  // Finding the address first proves that the file was written. Without that, the next check would
  // also pass on a missing file.
  EXPECT_NE(saved_config().find("new@example.org"), std::string::npos);
  EXPECT_EQ(saved_config().find(kPassword), std::string::npos);
}

TEST_F(AccountsTest, RejectedAddsStoreAndAddNothing) {
  struct Case {
    const char* what;
    // Runs on a form that is already complete and breaks one thing, so the status can be traced to
    // that single cause.
    std::function<void(Booted&)> arrange;
    std::string status;
  };
  const Case cases[] = {
      {"invalid e-mail", [](Booted& b) { b.send(Message::FormEmail{"nobody"}); }, "Enter a valid email address."},
      {"empty password", [](Booted& b) { b.send(Message::FormPassword{""}); },
       "A password is required for an IMAP account."},
      {"store fails", [](Booted& b) { b.secrets->fail = true; }, "Could not store the password: " + kLocked},
  };
  for (const auto& c : cases) {
    // All rows share one application whose form stays open after a rejection. Filling it again
    // undoes what the row before had changed.
    fill_form();
    c.arrange(b);
    EXPECT_TRUE(b.send(Message::SubmitImapAccount{}).empty()) << c.what;
    // Switched off again at once, or the failure would leak into a following row.
    b.secrets->fail = false;
    EXPECT_EQ(b.state->status, c.status) << c.what;
    EXPECT_TRUE(b.state->config.accounts.empty()) << c.what;
    EXPECT_TRUE(b.secrets->items.empty()) << c.what;
    EXPECT_TRUE(b.state->form_visible) << c.what;  // the form stays for a correction
    EXPECT_EQ(b.state->status.find(kPassword), std::string::npos) << c.what;
  }
}

TEST_F(AccountsTest, SecondSecretWriteFailingLeavesNoSecretBehind) {
  auto store = std::make_shared<KindFailingStore>();
  // From here the application writes to `store` and no longer to `b.secrets`, so the checks have
  // to look into `store->inner`.
  b.state->secrets = store;
  fill_form();
  EXPECT_TRUE(b.send(Message::SubmitImapAccount{}).empty());
  EXPECT_EQ(b.state->status, "Could not store the password: credential store error: write refused");
  EXPECT_TRUE(b.state->config.accounts.empty());
  // Whatever was written under the other kind must be taken back: a secret without an account
  // would belong to an id nothing refers to.
  EXPECT_TRUE(store->inner.items.empty());
}

struct ExistingAccountTest : AccountsTest {
  // Tests rely on these positions: index 0 is the password account "Old", index 1 the Google
  // account "G".
  ExistingAccountTest() : AccountsTest({test_account("Old", "old@example.org"), google_account("G", "g@gmail.com")}) {}
  // Selecting comes first because EditAccount carries no index and opens the selected account. The
  // form is left unsubmitted, so that a test can change the store or the state before it sends
  // SubmitAccount.
  void edit(std::size_t index, std::string name, std::string password) {
    b.send(Message::SelectAccount{index});
    b.send(Message::EditAccount{});
    b.send(Message::FormName{std::move(name)});
    b.send(Message::FormPassword{std::move(password)});
  }
};

TEST_F(ExistingAccountTest, AddingJoinsTheRunningRefresh) {
  // Starting with two accounts leaves two loads pending. The added account makes it 3 of 3, and
  // since a refresh is already running, the "Added" status is not replaced as it is for a first
  // account.
  ASSERT_EQ(b.state->refresh_pending, 2u);
  fill_form();
  b.send(Message::SubmitImapAccount{});
  EXPECT_EQ(b.state->status, "Added IMAP account “New”.");
  EXPECT_EQ(b.state->refresh_pending, 3u);
  EXPECT_EQ(b.state->refresh_total, 3u);
  EXPECT_EQ(b.state->selected_account, 2u);
}

TEST_F(ExistingAccountTest, EditingStoresThePasswordWhereLoginsReadIt) {
  auto id = b.state->config.accounts[0].id;
  edit(0, "  Renamed ", std::string(kPassword));
  auto effects = b.send(Message::SubmitAccount{});
  EXPECT_EQ(b.state->config.accounts[0].display_name, "Renamed");
  EXPECT_EQ(secret(id, SecretKind::Imap), kPassword);
  EXPECT_EQ(secret(id, SecretKind::Smtp), kPassword);
  EXPECT_EQ(b.state->status, "");  // a refresh runs, so the load keeps the emptied status
  EXPECT_EQ(effect_names(effects), Names{"LoadAccount"});
  // The effect has to carry the account as edited; a copy taken before the change would still say
  // "Old".
  EXPECT_EQ(effects[0].as<Effect::LoadAccount>().account.display_name, "Renamed");
  EXPECT_FALSE(b.state->form_visible);
}

TEST_F(ExistingAccountTest, EditingAGoogleAccountKeepsItsRefreshToken) {
  auto id = b.state->config.accounts[1].id;
  // For a Google account the Imap item holds the refresh token. A password typed in the form may
  // go to the Smtp item alone, as overwriting the token would end the sign-in.
  b.secrets->items[{id, SecretKind::Imap}] = "refresh-token";
  edit(1, "G", std::string(kPassword));
  b.send(Message::SubmitAccount{});
  EXPECT_EQ(secret(id, SecretKind::Imap), "refresh-token");
  EXPECT_EQ(secret(id, SecretKind::Smtp), kPassword);
}

TEST_F(ExistingAccountTest, EditingCases) {
  struct Case {
    const char* what;
    std::string name, password;
    // The row with the empty password sets this although it expects success: any attempt to write
    // would fail and show in the status, so the empty status proves that nothing was written.
    bool fail_store;
    std::string status;
    // The rows run in order on the same account. "Old" can be expected in the first row because no
    // edit has been saved yet, and "Stored" in the last shows that the name is saved even when the
    // password is not.
    std::string saved_name;
  };
  const Case cases[] = {
      {"empty name", " ", "", false, "Display name is required.", "Old"},
      {"empty password writes nothing", "Kept", "", true, "", "Kept"},
      {"store fails", "Stored", std::string(kPassword), true,
       "Account saved, but storing the password failed: " + kLocked, "Stored"},
  };
  for (const auto& c : cases) {
    edit(0, c.name, c.password);
    b.secrets->fail = c.fail_store;
    b.send(Message::SubmitAccount{});
    b.secrets->fail = false;
    EXPECT_EQ(b.state->status, c.status) << c.what;
    EXPECT_EQ(b.state->config.accounts[0].display_name, c.saved_name) << c.what;
    EXPECT_TRUE(b.secrets->items.empty()) << c.what;
  }
}

TEST_F(ExistingAccountTest, SubmitWithoutEditingOrForARemovedAccountDoesNothing) {
  // This opens the form for adding, so SubmitAccount, which saves an edit, has no account to work
  // on.
  fill_form();
  EXPECT_TRUE(b.send(Message::SubmitAccount{}).empty());
  edit(0, "Name", "");
  // An id that matches no account, as when the account is removed while its form is open.
  b.state->editing = core::Uuid::new_v4();
  EXPECT_TRUE(b.send(Message::SubmitAccount{}).empty());
  EXPECT_TRUE(b.state->form_visible);
}

// ---------------------------------------------------------------- Google sign-in

TEST_F(AccountsTest, GoogleSignInFillsOnlyEmptyServers) {
  b.send(Message::ShowAddAccount{});
  b.send(Message::BeginGoogleSignIn{});
  EXPECT_EQ(b.state->status, "Enter your Gmail address first.");
  b.send(Message::FormEmail{" me@gmail.com "});
  b.send(Message::FormSmtpHost{"smtp.own.example"});
  b.send(Message::FormSmtpPort{"587"});
  b.state->form_smtp_security = ConnectionSecurity::StartTls;
  // The IMAP host is still empty, so sign-in fills host, port and security together and this None
  // becomes Tls. The SMTP host was typed, so its port and security stay as the user set them.
  b.state->form_imap_security = ConnectionSecurity::None;
  auto effects = b.send(Message::BeginGoogleSignIn{});
  ASSERT_EQ(effect_names(effects), Names{"GoogleSignIn"});
  // No id means the sign-in is for a new account; a re-authentication carries the id of the
  // existing one.
  EXPECT_FALSE(effects[0].as<Effect::GoogleSignIn>().account_id);
  EXPECT_EQ(b.state->status, "Opening your browser to sign in with Google…");
  EXPECT_TRUE(b.state->sign_in_running);
  EXPECT_EQ(b.state->form.imap_host, "imap.gmail.com");
  EXPECT_EQ(b.state->form.imap_port, "993");
  EXPECT_EQ(b.state->form_imap_security, ConnectionSecurity::Tls);
  EXPECT_EQ(b.state->form.smtp_host, "smtp.own.example");
  EXPECT_EQ(b.state->form.smtp_port, "587");
  EXPECT_EQ(b.state->form_smtp_security, ConnectionSecurity::StartTls);
}

TEST_F(AccountsTest, GoogleSignInAddsTheAccountWithItsToken) {
  fill_form("me@gmail.com");
  auto started = b.send(Message::BeginGoogleSignIn{});
  auto effects = b.send(sign_in_answer(started, std::string("refresh-token")));
  ASSERT_EQ(b.state->config.accounts.size(), 1u);
  EXPECT_TRUE(last().auth.is_oauth2());
  EXPECT_EQ(secret(last().id, SecretKind::Imap), "refresh-token");
  // The form held a password as well, but a Google account is added with its token alone.
  EXPECT_FALSE(secret(last().id, SecretKind::Smtp));
  EXPECT_EQ(effect_names(effects), Names{"LoadAccount"});
  EXPECT_FALSE(b.state->sign_in_running);
}

// A browser tab closed without answering must not block sign-ins until the
// listener gives up: closing the form or starting again ends the waiting one.
TEST_F(AccountsTest, ClosingTheFormOrStartingAgainEndsTheWaitingSignIn) {
  fill_form("me@gmail.com");
  auto first = b.send(Message::BeginGoogleSignIn{});
  ASSERT_EQ(effect_names(first), Names{"GoogleSignIn"});
  b.send(Message::CloseForm{});
  // The effect and the application share one cancel handle, so ending the sign-in in the state
  // shows in the effect kept here.
  EXPECT_TRUE(first[0].as<Effect::GoogleSignIn>().cancel->cancelled());
  EXPECT_FALSE(b.state->sign_in_pending);

  fill_form("me@gmail.com");
  auto second = b.send(Message::BeginGoogleSignIn{});
  ASSERT_EQ(effect_names(second), Names{"GoogleSignIn"});
  EXPECT_EQ(b.state->status, "Opening your browser to sign in with Google…");
  // The ended sign-in's answers are dropped, whatever they carry.
  EXPECT_TRUE(b.send(sign_in_answer(first, std::unexpected(std::string("sign-in was not completed: cancelled")))).empty());
  // A successful answer matters most: a token arriving late must not add an account the user has
  // given up.
  EXPECT_TRUE(b.send(sign_in_answer(first, std::string("late-token"))).empty());
  EXPECT_TRUE(b.state->config.accounts.empty());
  EXPECT_TRUE(b.secrets->items.empty());
  EXPECT_TRUE(b.state->sign_in_running);
  EXPECT_EQ(b.state->status, "Opening your browser to sign in with Google…");

  // A re-authentication started now ends the form's sign-in too.
  b.state->reauth_prompt = core::Uuid::new_v4();
  auto third = b.send(Message::ConfirmReauth{});
  ASSERT_EQ(effect_names(third), Names{"GoogleSignIn"});
  EXPECT_TRUE(second[0].as<Effect::GoogleSignIn>().cancel->cancelled());
  // This flag stands for the form's sign-in. It is off although the re-authentication is still
  // waiting, which `sign_in_pending` covers.
  EXPECT_FALSE(b.state->sign_in_running);
  EXPECT_FALSE(third[0].as<Effect::GoogleSignIn>().cancel->cancelled());
  // The running sign-in's own answer is taken.
  b.send(sign_in_answer(third, std::unexpected(std::string("access denied"))));
  EXPECT_EQ(b.state->status, "Google sign-in failed: access denied");
  EXPECT_FALSE(b.state->sign_in_pending);
}

TEST_F(AccountsTest, FailedGoogleSignInsAddNothing) {
  struct Case {
    const char* what;
    // Typed after the sign-in has started, so the form is valid at the start and may be invalid
    // when the answer comes. It must be validated again then.
    std::string email;
    std::expected<std::string, std::string> result;
    bool fail_store;
    std::string status;
  };
  const Case cases[] = {
      {"browser step failed", "me@gmail.com", std::unexpected(std::string("access denied")), false,
       "Google sign-in failed: access denied"},
      {"form invalid after the browser", "me@gmail", std::string("token"), false, "Enter a valid email address."},
      {"token not stored", "me@gmail.com", std::string("token"), true,
       "Signed in, but could not store the token: " + kLocked},
  };
  for (const auto& c : cases) {
    fill_form("me@gmail.com");
    auto started = b.send(Message::BeginGoogleSignIn{});
    // The answer below is built from the first effect, so a sign-in that did not start has to stop
    // the test here.
    ASSERT_EQ(started.size(), 1u) << c.what;
    b.send(Message::FormEmail{c.email});
    b.secrets->fail = c.fail_store;
    EXPECT_TRUE(b.send(sign_in_answer(started, c.result)).empty()) << c.what;
    b.secrets->fail = false;
    EXPECT_EQ(b.state->status, c.status) << c.what;
    EXPECT_TRUE(b.state->config.accounts.empty()) << c.what;
    EXPECT_TRUE(b.secrets->items.empty()) << c.what;
    EXPECT_FALSE(b.state->sign_in_running) << c.what;
  }
}

TEST_F(ExistingAccountTest, ReauthenticationStoresTheTokenAndReloads) {
  auto id = b.state->config.accounts[1].id;
  b.state->reauth_prompt = id;
  auto effects = b.send(Message::ConfirmReauth{});
  ASSERT_EQ(effect_names(effects), Names{"GoogleSignIn"});
  EXPECT_EQ(effects[0].as<Effect::GoogleSignIn>().account_id, id);
  // Confirming uses up the prompt, so a second confirmation cannot open the browser again.
  EXPECT_FALSE(b.state->reauth_prompt);
  EXPECT_TRUE(b.send(Message::ConfirmReauth{}).empty());  // no prompt left

  effects = b.send(sign_in_answer(effects, std::string("new-token")));
  EXPECT_EQ(secret(id, SecretKind::Imap), "new-token");
  EXPECT_EQ(b.outside->forgotten, std::vector<core::Uuid>{id});
  EXPECT_EQ(effect_names(effects), Names{"LoadAccount"});
  EXPECT_EQ(b.state->status, "Re-authenticated “G”.");
}

TEST_F(ExistingAccountTest, ReauthenticationThatCannotApply) {
  auto google = b.state->config.accounts[1].id;
  auto password = b.state->config.accounts[0].id;
  struct Case {
    const char* what;
    core::Uuid id;
    bool fail_store;
    std::string status;
  };
  const Case cases[] = {
      {"account removed meanwhile", core::Uuid::new_v4(), false, "before"},
      {"password account", password, false, "before"},
      {"token not stored", google, true, "Signed in, but could not store the token: " + kLocked},
  };
  for (const auto& c : cases) {
    b.state->reauth_prompt = c.id;
    auto started = b.send(Message::ConfirmReauth{});
    // Confirming sets a status of its own. Overwriting it here lets the rows that expect "before"
    // prove that the answer was dropped without a word.
    b.state->status = "before";
    b.secrets->fail = c.fail_store;
    EXPECT_TRUE(b.send(sign_in_answer(started, std::string("token"))).empty()) << c.what;
    b.secrets->fail = false;
    EXPECT_EQ(b.state->status, c.status) << c.what;
    EXPECT_TRUE(b.secrets->items.empty()) << c.what;
    EXPECT_TRUE(b.outside->forgotten.empty()) << c.what;
  }
}

// ---------------------------------------------------------------- revoking

TEST_F(ExistingAccountTest, Revoking) {
  b.send(Message::SelectAccount{0});
  EXPECT_TRUE(b.send(Message::RevokeGoogleAccess{}).empty());  // a password account
  b.send(Message::SelectAccount{1});
  auto id = b.state->config.accounts[1].id;
  auto effects = b.send(Message::RevokeGoogleAccess{});
  ASSERT_EQ(effect_names(effects), Names{"RevokeGoogleAccess"});
  EXPECT_EQ(effects[0].as<Effect::RevokeGoogleAccess>().account_id, id);
  EXPECT_EQ(b.state->status, "Revoking Google access…");

  b.secrets->items[{id, SecretKind::Imap}] = "refresh-token";
  // As the revocation did not go through, the token must stay: it is still valid and a later
  // attempt needs it.
  b.send(Message::RevokeFinished{id, std::unexpected(std::string("network down"))});
  EXPECT_EQ(b.state->status, "Could not revoke access: network down");
  EXPECT_EQ(secret(id, SecretKind::Imap), "refresh-token");

  b.secrets->fail = true;
  // The empty braces are a success result. Access is revoked, but the stored token cannot be
  // deleted, and the status has to say so.
  b.send(Message::RevokeFinished{id, {}});
  EXPECT_EQ(b.state->status, "Could not revoke access: deleting the stored token failed: " + kLocked);

  b.secrets->fail = false;
  b.send(Message::RevokeFinished{id, {}});
  EXPECT_EQ(b.state->status, "Access revoked — the account will need to be re-authenticated.");
  EXPECT_FALSE(secret(id, SecretKind::Imap));
  EXPECT_EQ(b.outside->forgotten, (std::vector<core::Uuid>{id, id}));
  EXPECT_EQ(b.state->config.accounts.size(), 2u);  // the account stays
}

// ---------------------------------------------------------------- server settings

TEST_F(AccountsTest, ServerSettingsLookup) {
  b.send(Message::ShowAddAccount{});
  EXPECT_TRUE(b.send(Message::LookUpServerSettings{}).empty());
  EXPECT_EQ(b.state->status, "Enter an email address first.");
  b.send(Message::FormEmail{" me@example.org "});
  auto effects = b.send(Message::LookUpServerSettings{});
  ASSERT_EQ(effect_names(effects), Names{"LookUpServerSettings"});
  EXPECT_EQ(effects[0].as<Effect::LookUpServerSettings>().email, "me@example.org");
  EXPECT_EQ(b.state->status, "Looking up server settings for me@example.org…");
  EXPECT_TRUE(b.state->lookup_running);

  b.send(Message::ServerSettingsFound{std::unexpected(std::string("not found"))});
  EXPECT_EQ(b.state->status, "Couldn't find server settings (not found). Enter them manually.");
  EXPECT_FALSE(b.state->lookup_running);

  // The order is both hosts, both ports, then both securities. Ports arrive as numbers and become
  // text in the form, so 587 gives "587".
  b.send(Message::ServerSettingsFound{providers::autoconfig::ServerSettings{
      "imap.example.org", "smtp.example.org", 993, 587, ConnectionSecurity::Tls, ConnectionSecurity::StartTls}});
  EXPECT_EQ(b.state->form.imap_host, "imap.example.org");
  EXPECT_EQ(b.state->form.imap_port, "993");
  EXPECT_EQ(b.state->form.smtp_host, "smtp.example.org");
  EXPECT_EQ(b.state->form.smtp_port, "587");
  EXPECT_EQ(b.state->form_smtp_security, ConnectionSecurity::StartTls);
  EXPECT_EQ(b.state->status, "Filled server settings from autoconfig.");
}

// ---------------------------------------------------------------- per-account settings

TEST_F(ExistingAccountTest, RetentionPrunesThenBackfills) {
  b.send(Message::SelectAccount{1});
  // Keeping everything leaves nothing to prune, so only older mail has to be fetched.
  EXPECT_EQ(effect_names(b.send(Message::SetRetention{RetentionWindow::AllTime})), Names{"Backfill"});
  auto effects = b.send(Message::SetRetention{RetentionWindow::Days90});
  ASSERT_EQ(effect_names(effects), (Names{"Prune", "Backfill"}));
  // Pruning works from the account inside the effect, so that copy must already hold the new
  // window.
  EXPECT_EQ(effects[0].as<Effect::Prune>().account.retention, RetentionWindow::Days90);
  EXPECT_EQ(b.state->config.accounts[1].retention, RetentionWindow::Days90);
  EXPECT_EQ(b.store().load()->accounts[1].retention, RetentionWindow::Days90);
}

TEST_F(ExistingAccountTest, BubbleWidthIsClampedAndIconSaved) {
  // Widths are held between 20 and 100: 5 becomes 20, 250 becomes 100, and both limits themselves
  // are kept.
  const std::pair<std::uint8_t, std::uint8_t> widths[] = {{5, 20}, {20, 20}, {64, 64}, {100, 100}, {250, 100}};
  for (auto [given, kept] : widths) {
    b.send(Message::SetBubbleWidth{given});
    // Without the conversion a std::uint8_t would be printed as a character.
    EXPECT_EQ(b.state->config.accounts[0].bubble_width_pct, kept) << int(given);
  }
  b.send(Message::SetAccountIcon{core::model::Icon::Owl});
  EXPECT_EQ(b.store().load()->accounts[0].icon, core::model::Icon::Owl);
}

TEST_F(ExistingAccountTest, SettingsSaveFailureKeepsTheChange) {
  // A regular file in the place of a folder makes the save fail for every user, root included,
  // which file permissions would not.
  std::ofstream(b.dir.path() / "blocker") << "a file, not a folder";
  b.state->config_store = config::ConfigStore(b.dir.path() / "blocker" / "config.json");
  b.send(Message::SetAccountIcon{core::model::Icon::Frog});
  EXPECT_EQ(b.state->config.accounts[0].icon, core::model::Icon::Frog);
  // Only the beginning is compared, because the rest is the reason for the failed write and may
  // differ between systems.
  EXPECT_TRUE(b.state->status.starts_with("Icon changed, but writing config failed: ")) << b.state->status;
}

TEST_F(AccountsTest, SettingsWithoutAnAccountDoNothing) {
  EXPECT_TRUE(b.send(Message::SetRetention{RetentionWindow::Days30}).empty());
  b.send(Message::SetBubbleWidth{50});
  EXPECT_EQ(b.state->status, "");
}

// ---------------------------------------------------------------- removing

// Points the mail cache at a private folder for the test's lifetime.
struct DataDir {
  // The environment belongs to the whole process, so the old value is copied into a string before
  // it is replaced; the pointer from getenv may not outlive setenv.
  DataDir() {
    if (const char* old = std::getenv("VANDORELLE_DATA_DIR")) previous = old;
    ::setenv("VANDORELLE_DATA_DIR", dir.path().c_str(), 1);
  }
  // Unsetting is a case of its own, since an empty value is not the same as no variable. The body
  // runs before `dir` is destroyed, so the variable no longer names the folder when it goes.
  ~DataDir() {
    if (previous) {
      ::setenv("VANDORELLE_DATA_DIR", previous->c_str(), 1);
    } else {
      ::unsetenv("VANDORELLE_DATA_DIR");
    }
  }
  // Creates the database and its side files where the account's store lives.
  std::vector<std::filesystem::path> make_cache(const core::Uuid& id) const {
    // The path comes from the store's own function, so the files lie where the application will
    // look for them.
    auto db = *providers::imap::store::db_path(id, dir.path());
    std::filesystem::create_directories(db.parent_path());
    std::vector<std::filesystem::path> files;
    // SQLite keeps its write-ahead log and shared memory beside the database under these endings.
    // Mail could remain in them if only the main file were deleted.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      files.emplace_back(db.native() + suffix);
      std::ofstream(files.back()) << "x";
    }
    return files;
  }
  vandorelle::testing::TempDir dir;
  std::optional<std::string> previous;
};

TEST_F(ExistingAccountTest, RemovingForgetsEverythingKeptForTheAccount) {
  // Has to exist before the removal, or the application would delete files in the real data
  // folder.
  DataDir data;
  // Copies, not references: removing an account changes the vector, and both ids are needed
  // afterwards.
  auto removed = b.state->config.accounts[1];
  auto kept = b.state->config.accounts[0];
  auto cache = data.make_cache(removed.id);
  auto other_cache = data.make_cache(kept.id);
  b.secrets->items[{removed.id, SecretKind::Imap}] = "refresh-token";
  b.secrets->items[{removed.id, SecretKind::Smtp}] = "smtp";
  b.secrets->items[{kept.id, SecretKind::Imap}] = "pw";
  b.state->reauth_prompt = removed.id;

  b.send(Message::SelectAccount{1});
  b.send(Message::RequestRemoveAccount{});
  auto effects = b.send(Message::ConfirmRemoveAccount{});
  EXPECT_TRUE(effects.empty());  // nothing is asked of the network
  EXPECT_EQ(b.state->status, "Removed account “G”.");
  ASSERT_EQ(b.state->config.accounts.size(), 1u);
  EXPECT_EQ(b.store().load()->accounts.size(), 1u);
  EXPECT_EQ(b.state->selected_account, 0u);
  EXPECT_FALSE(b.state->reauth_prompt);
  // Of the three items stored above, the one of the kept account remains.
  EXPECT_EQ(b.secrets->items.size(), 1u);
  EXPECT_EQ(b.outside->forgotten, std::vector<core::Uuid>{removed.id});
  for (const auto& file : cache) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  for (const auto& file : other_cache) EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

TEST_F(ExistingAccountTest, RemovingWhenSecretsCannotBeDeletedSaysSo) {
  DataDir data;
  b.send(Message::RequestRemoveAccount{});
  b.secrets->fail = true;
  b.send(Message::ConfirmRemoveAccount{});
  EXPECT_EQ(b.state->status,
            "Removed account “Old”. Note: its stored password could not be deleted: " + kLocked + ".");
  // A secret that cannot be deleted does not stop the removal; the user is told instead.
  EXPECT_EQ(b.state->config.accounts.size(), 1u);
}

TEST_F(ExistingAccountTest, RemovingTheLastAccountsAndStaleRequests) {
  DataDir data;
  // An index beyond the two accounts, as from a request that has gone stale. Confirming it must
  // clear the request and remove nothing.
  b.state->pending_removal = 7;
  b.send(Message::ConfirmRemoveAccount{});
  EXPECT_EQ(b.state->config.accounts.size(), 2u);
  EXPECT_FALSE(b.state->pending_removal);
  for (int i = 0; i < 2; ++i) {
    // Index 0 both times: once "Old" is gone, "G" moves down into its place.
    b.send(Message::SelectAccount{0});
    b.send(Message::RequestRemoveAccount{});
    b.send(Message::ConfirmRemoveAccount{});
  }
  EXPECT_TRUE(b.state->config.accounts.empty());
  EXPECT_FALSE(b.state->selected_account);
  EXPECT_EQ(b.state->status, "Removed account “G”.");
}

}  // namespace
}  // namespace vandorelle::app_logic::testing
