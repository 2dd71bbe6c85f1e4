// activate_from_env in child processes (it changes the process environment)
// against scripts/mailserver on the test server's fixed ports and the private
// keyring this binary runs in (tests/support/with-keyring).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.hpp"
#include "config/config_store.hpp"
#include "config/profile.hpp"
#include "config/secret_store.hpp"
#include "config/seed_inbox.hpp"
#include "logging/logger.hpp"

// POSIX leaves this declaration to the program. run() reads it to build the environment of a
// child.
extern char** environ;

namespace vandorelle::config::profile {
namespace {

namespace fs = std::filesystem;
using core::model::Account;
using secret_store::KeyringSecretStore;
using secret_store::SecretKind;

// Its presence makes main() act as the child. activate() sets it for the process it starts, not
// for this one.
constexpr const char* kChildMarker = "VANDORELLE_PROFILE_TEST_CHILD";
// SetUpTestSuite exports it as VANDORELLE_TEST_PASSWORD for both the server and the activation, so
// finding it in the keyring shows that the variable was followed.
constexpr const char* kPassword = "pw-from-setting";
const std::string kScript = std::string(VANDORELLE_SOURCE_DIR) + "/scripts/mailserver";

// Environment changes for one child: a value, or nullopt to remove the variable.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// A file that can't be opened gives an empty string, the same as an empty file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The status is the exit code, or -1 when the process didn't exit by itself. The output holds
// stdout and stderr together.
struct Outcome {
  int status = -1;
  std::string output;
};

// Runs argv with the environment changed and the working directory `cwd`.
Outcome run(std::vector<std::string> argv, const EnvChanges& changes, const fs::path& cwd = fs::current_path()) {
  // A map, so that a change replaces an inherited variable instead of adding a second entry with
  // the same name.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view kv(*e);
    // The split is at the first equals sign, so A=b=c becomes the name A with the value b=c.
    env[std::string(kv.substr(0, kv.find('=')))] = std::string(kv.substr(kv.find('=') + 1));
  }
  for (const auto& [name, value] : changes) {
    if (value) env[name] = *value;
    else env.erase(name);
  }
  std::vector<std::string> env_text;
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  // These arrays point into the strings of env_text and argv. Both must be complete before the
  // first pointer is taken, since growing a vector can move its strings. A null pointer ends each
  // array.
  std::vector<char*> envp, args;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  // A file, not a pipe: the server script leaves daemons behind that keep
  // their inherited descriptors open.
  char path[] = "/tmp/vpt-out-XXXXXX";
  // mkstemp writes the generated name over the X characters, so path must be a writable array; it
  // is used again below to read and remove the file.
  int out = mkstemp(path);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both streams share one open file and thus one write position, so they add to the output
  // without overwriting each other.
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
  // A program that reads its input gets end of file at once and can't wait for a terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Changes the directory in the child alone. Relative data folders are then resolved there, while
  // this process stays where it is.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out);
  Outcome outcome;
  waitpid(pid, &outcome.status, 0);
  outcome.status = WIFEXITED(outcome.status) ? WEXITSTATUS(outcome.status) : -1;
  outcome.output = slurp(path);
  // Removing the name is fine while a daemon still holds the file open; the system frees it after
  // the last descriptor is closed.
  unlink(path);
  return outcome;
}

// No changes are passed, so the script sees the directory and password that SetUpTestSuite put
// into this process's environment.
Outcome mailserver(const std::string& command) { return run({"/bin/bash", kScript, command}, {}); }

// This binary as the child: activation with every event printed.
Outcome activate(EnvChanges changes, const fs::path& cwd) {
  // The map is a copy, so the marker doesn't get into the caller's changes, which some tests use
  // for more than one run.
  changes[kChildMarker] = "1";
  return run({fs::read_symlink("/proc/self/exe").string()}, changes, cwd);
}

// Tests by connecting, so the answer is true when something accepts on 127.0.0.1. A listener on
// IPv6 alone doesn't count.
bool port_in_use(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool used = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return used;
}

// The server's own users enter it.
struct Scratch : vandorelle::testing::TempDir {
  // Mode 0755 lets other users enter and list the directory, while writing stays with the owner.
  Scratch() : TempDir(std::filesystem::perms(0755)) {}
};

// A config that can't be loaded fails the test and gives an empty list, so callers check the size
// before they index.
std::vector<Account> accounts_in(const fs::path& config_json) {
  auto loaded = ConfigStore(config_json).load();
  EXPECT_TRUE(loaded.has_value());
  return loaded ? loaded->accounts : std::vector<Account>{};
}

// There are two levels: an error means the keyring could not be asked and fails the test, while
// nullopt means it has no such entry.
std::optional<std::string> secret(const Account& a, SecretKind kind) {
  auto got = KeyringSecretStore().get(a.id, kind);
  EXPECT_TRUE(got.has_value()) << got.error().to_string();
  return got.value_or(std::nullopt);
}

// A failed connection or search also gives 0, so a check against this result means something only
// with a count above zero.
std::size_t inbox_size() {
  auto session = providers::imap::client::connect(seed_test_account().imap,
                                                  core::model::AuthSecret{core::model::AuthSecret::Password{kPassword}});
  EXPECT_TRUE(session.has_value()) << session.error().to_string();
  if (!session) return 0;
  auto uids = (*session)->uid_search_all("INBOX");
  return uids ? uids->size() : 0;
}

// Joins with a backslash and the letter n, two characters: the parts a and b become a\nb on one
// line of output.
std::string lines(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) out += (out.empty() ? "" : "\\n") + std::string(p);  // the logger escapes line breaks
  return out;
}

// Names the default data folder, so it fits runs in which VANDORELLE_DATA_DIR is removed.
const std::string kFinalWarning = "⚠ running in TEST profile — data dir: .vandorelle-test-data (server: GreenMail on localhost)";

// One server serves the whole suite, while each test gets its own working directory. Data folders
// therefore start fresh, but the INBOX and the keyring carry over from one test to the next.
class ProfileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A server that is already there may have other users and mail. Returning before server_dir_
    // is set also keeps TearDownTestSuite from stopping it.
    if (port_in_use(3143) || port_in_use(3025) || port_in_use(3080)) {
      skip_ = "ports 3143/3025/3080 are taken (is a test mail server running?)";
      return;
    }
    server_dir_ = new Scratch();
    // Both variables must be set before the start, because run() copies the environment at the
    // time of the call.
    setenv("VANDORELLE_MAILSERVER_DIR", (server_dir_->path() / "ms").c_str(), 1);
    setenv("VANDORELLE_TEST_PASSWORD", kPassword, 1);
    auto started = mailserver("start");
    // server_dir_ stays set after a failed start, so the teardown still runs stop and removes the
    // directory.
    if (started.status != 0) skip_ = "scripts/mailserver start failed:\n" + started.output;
  }
  static void TearDownTestSuite() {
    if (server_dir_ == nullptr) return;
    // Stop comes before the delete, since the server's files lie in that directory.
    mailserver("stop");
    delete server_dir_;
    server_dir_ = nullptr;
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
  }

  // The nullopt removes a data folder inherited from the shell, so activation has to choose its
  // own default.
  EnvChanges test_profile() const { return {{"VANDORELLE_PROFILE", "test"}, {"VANDORELLE_DATA_DIR", std::nullopt}}; }

  static inline Scratch* server_dir_ = nullptr;
  static inline std::string skip_;
  Scratch cwd_;
};

TEST_F(ProfileTest, NormalProfileLeavesEverythingAlone) {
  struct Case {
    std::optional<std::string> value;
    std::string output;
  };
  // The name must match exactly: a capital letter or a leading blank makes it unknown and gives a
  // warning. Unset, empty and the byte 0xff, which is not valid UTF-8, count as the normal profile
  // without a word.
  const Case cases[] = {
      {std::nullopt, ""},
      {"", ""},
      {"\xff", ""},
      {"Test", R"(ignoring unknown VANDORELLE_PROFILE="Test" (known profiles: test))"},
      {" test", R"(ignoring unknown VANDORELLE_PROFILE=" test" (known profiles: test))"},
  };
  for (const auto& c : cases) {
    auto outcome = activate({{"VANDORELLE_PROFILE", c.value}, {"VANDORELLE_DATA_DIR", std::nullopt}}, cwd_.path());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.output.find("data dir variable: (unset)"), std::string::npos) << outcome.output;
    if (c.output.empty()) {
      EXPECT_EQ(outcome.output.find("vandorelle_config"), std::string::npos) << outcome.output;
    } else {
      EXPECT_NE(outcome.output.find(" WARN vandorelle_config::profile: " + c.output + "\n"), std::string::npos)
          << outcome.output;
    }
    // The normal profile must not create anything in the working directory.
    EXPECT_TRUE(fs::is_empty(cwd_.path()));
  }
}

TEST_F(ProfileTest, FirstRunPreparesAccountKeyringAndInboxLaterRunsAddNothing) {
  // Expects to find the INBOX empty. Tests that activate the profile against the running server
  // elsewhere set VANDORELLE_TEST_SEED to 0, so the 8 messages come from this run.
  auto first = activate(test_profile(), cwd_.path());
  EXPECT_NE(first.output.find("data dir variable: .vandorelle-test-data"), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("INFO vandorelle_config::seed_inbox: test profile: seeded 8 sample message(s) into INBOX"),
            std::string::npos)
      << first.output;
  EXPECT_NE(first.output.find(" WARN vandorelle_config::profile: " + kFinalWarning), std::string::npos);
  EXPECT_EQ(first.output.find("Test profile:"), std::string::npos) << first.output;  // no probe warning
  EXPECT_EQ(inbox_size(), 8u);

  auto config_json = cwd_.path() / ".vandorelle-test-data/config/config.json";
  auto accounts = accounts_in(config_json);
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0].display_name, "Test (GreenMail)");
  EXPECT_EQ(accounts[0].imap, seed_test_account().imap);
  EXPECT_EQ(accounts[0].smtp, seed_test_account().smtp);
  EXPECT_EQ(secret(accounts[0], SecretKind::Imap), kPassword);
  EXPECT_EQ(secret(accounts[0], SecretKind::Smtp), kPassword);

  // A cleared keyring is refilled; the account and the INBOX stay as they are.
  ASSERT_TRUE(KeyringSecretStore().delete_secret(accounts[0].id, SecretKind::Imap).has_value());
  // Uses the same working directory, so this run finds the config written by the first.
  auto second = activate(test_profile(), cwd_.path());
  EXPECT_NE(second.output.find("test profile: INBOX already has 8 message(s), not seeding"), std::string::npos)
      << second.output;
  auto again = accounts_in(config_json);
  ASSERT_EQ(again.size(), 1u);
  // Secrets are stored under the account id, so a new id would cut the account off from its
  // keyring entries.
  EXPECT_EQ(again[0].id, accounts[0].id);
  EXPECT_EQ(secret(accounts[0], SecretKind::Imap), kPassword);
  EXPECT_EQ(inbox_size(), 8u);
}

TEST_F(ProfileTest, OnlyTestAccountsReceiveTheTestPassword) {
  auto config_json = cwd_.path() / "data/config/config.json";
  fs::create_directories(config_json.parent_path());
  auto work = Account::create("Work", {{"me@work.example", std::nullopt}},
                              {"imap.work.example", 993, core::model::ConnectionSecurity::Tls, "me"});
  auto test = seed_test_account();
  AppConfig config;
  // The work account comes first, so code that took the first account for the test one would
  // overwrite work-secret and be caught.
  config.accounts = {work, test};
  ASSERT_TRUE(ConfigStore(config_json).save(config).has_value());
  ASSERT_TRUE(KeyringSecretStore().set(work.id, SecretKind::Imap, "work-secret").has_value());

  auto env = test_profile();
  // A relative value is resolved in the child's working directory, which leads to the config saved
  // above.
  env["VANDORELLE_DATA_DIR"] = "data";
  env["VANDORELLE_TEST_SEED"] = "0";
  activate(env, cwd_.path());
  // Still two: the test account already in the config is recognised and not added again.
  EXPECT_EQ(accounts_in(config_json).size(), 2u);
  EXPECT_EQ(secret(work, SecretKind::Imap), "work-secret");
  EXPECT_EQ(secret(work, SecretKind::Smtp), std::nullopt);
  EXPECT_EQ(secret(test, SecretKind::Imap), kPassword);
  EXPECT_EQ(secret(test, SecretKind::Smtp), kPassword);
}

// Every further user the server was started with gets an account of its own,
// once, with that user's password; names the server script refuses are left out.
TEST_F(ProfileTest, FurtherServerUsersGetAnAccountEach) {
  auto env = test_profile();
  env["VANDORELLE_TEST_SEED"] = "0";
  // Two of the six entries lead to new accounts: anna with secret1 and bob with secret2. The
  // earlier bob:pw:x must not block or replace bob:secret2, and test:other must neither add a
  // second test account nor change its password. The double blank must not produce an entry.
  env["VANDORELLE_MAILSERVER_USERS"] = "anna:secret1  bob:pw:x test:other :nameless bob:secret2 c/d:pw";
  const auto config_json = cwd_.path() / ".vandorelle-test-data/config/config.json";
  // The second run reads the config of the first and must again end with three accounts, not five.
  for (int run = 0; run < 2; ++run) {
    activate(env, cwd_.path());
    auto accounts = accounts_in(config_json);
    ASSERT_EQ(accounts.size(), 3u) << run;
    EXPECT_EQ(accounts[0].imap, seed_test_account().imap);
    EXPECT_EQ(secret(accounts[0], SecretKind::Imap), kPassword);
    const std::pair<std::string, std::string> users[] = {{"anna", "secret1"}, {"bob", "secret2"}};
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& [name, password] = users[i];
      // The test account holds index 0, so the users follow one place later: bob, with i = 1, is
      // accounts[2].
      const auto& account = accounts[i + 1];
      const auto expected = server_user_account(name);
      EXPECT_EQ(account.display_name, name + " (GreenMail)");
      EXPECT_EQ(account.imap, expected.imap);
      EXPECT_EQ(account.smtp, expected.smtp);
      EXPECT_EQ(account.imap.security, core::model::ConnectionSecurity::None);
      EXPECT_EQ(account.smtp->from.address, name + "@example.com");
      EXPECT_EQ(secret(account, SecretKind::Imap), password);
      EXPECT_EQ(secret(account, SecretKind::Smtp), password);
    }
  }
}

TEST_F(ProfileTest, UnreadableConfigIsReportedAndLeftUntouched) {
  auto config_json = cwd_.path() / ".vandorelle-test-data/config/config.json";
  fs::create_directories(config_json.parent_path());
  // The stream is a temporary and closes at the end of the statement, so the text is in the file
  // before the child starts.
  std::ofstream(config_json) << "{ \"accounts\": [ broken";
  auto env = test_profile();
  env["VANDORELLE_TEST_SEED"] = "0";
  auto outcome = activate(env, cwd_.path());
  // Replacing a config that can't be parsed with a new one would lose the accounts in it, so the
  // text must stay exactly the same.
  EXPECT_EQ(slurp(config_json), "{ \"accounts\": [ broken");
  EXPECT_NE(outcome.output.find("ERROR vandorelle_config::profile: test profile: could not read config, leaving it "
                                "untouched: config (de)serialization error: "),
            std::string::npos)
      << outcome.output;
  // The error doesn't end the activation, which still reaches its last warning.
  EXPECT_NE(outcome.output.find(kFinalWarning), std::string::npos);
}

TEST_F(ProfileTest, PresentDataDirIsKeptEvenWhenEmpty) {
  auto env = test_profile();
  env["VANDORELLE_DATA_DIR"] = "";
  env["VANDORELLE_TEST_SEED"] = "0";
  auto outcome = activate(env, cwd_.path());
  EXPECT_NE(outcome.output.find("data dir variable: \n"), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("data dir:  (server: GreenMail on localhost)"), std::string::npos);
  // An empty root makes the path relative, so the config lies directly in the working directory
  // without .vandorelle-test-data.
  EXPECT_EQ(accounts_in(cwd_.path() / "config/config.json").size(), 1u);
}

// Last: it stops the server.
TEST_F(ProfileTest, ScriptStartsAndStopsTwiceAndTheProbeWarnsWithoutIt) {
  // Repeating start or stop must succeed as well, while status reports through its exit code
  // whether the server runs.
  EXPECT_EQ(mailserver("start").status, 0);  // already running
  EXPECT_EQ(mailserver("status").status, 0);
  EXPECT_EQ(mailserver("stop").status, 0);
  EXPECT_EQ(mailserver("stop").status, 0);
  EXPECT_NE(mailserver("status").status, 0);
  // The listener further down binds the same port, so the server must have let go of it.
  EXPECT_FALSE(port_in_use(3143));

  // The password placeholder is literal shell text for the user to copy and is expected unexpanded
  // in the log.
  const auto unreachable = lines({"Test profile: no IMAP server reachable at localhost:3143.",
                                  "Start GreenMail first (Podman shown; `docker run` takes the same args):",
                                  "  podman run --rm -p 3025:3025 -p 3143:3143 \\",
                                  "    -e \"GREENMAIL_OPTS=-Dgreenmail.setup.test.all -Dgreenmail.hostname=0.0.0.0 "
                                  "-Dgreenmail.users=test:${VANDORELLE_TEST_PASSWORD:-zuqe}@example.com\" \\",
                                  "    greenmail/standalone:2.1.0", "See docs/manual-tests.md for details."});
  // No server: warning A, then the seeding's ten attempts fail, then the final warning.
  auto down = activate(test_profile(), cwd_.path());
  auto a = down.output.find(" WARN vandorelle_config::profile: " + unreachable + "\n");
  auto seed = down.output.find("WARN vandorelle_config::seed_inbox: test profile: skipping inbox seed, IMAP connect failed: ");
  auto final = down.output.find(kFinalWarning);
  EXPECT_NE(a, std::string::npos) << down.output;
  EXPECT_NE(seed, std::string::npos) << down.output;
  EXPECT_TRUE(a < seed && seed < final) << down.output;
  // The child logs at trace level, so this covers the detailed events of the run too.
  EXPECT_EQ(down.output.find(kPassword), std::string::npos);

  // Something listens but closes at once: warning B.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  // Connections of the server just stopped can linger in TIME_WAIT and would otherwise make the
  // bind fail.
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(3143);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  listen(listener, 4);
  std::atomic<bool> stop{false};
  // Accepting and closing at once lets the connection succeed but end before any greeting, which
  // separates this warning from the one for an unreachable port.
  std::thread closer([&] {
    while (!stop) {
      int c = accept(listener, nullptr, nullptr);
      if (c >= 0) close(c);
    }
  });
  auto env = test_profile();
  env["VANDORELLE_TEST_SEED"] = "0";
  auto silent = activate(env, cwd_.path());
  // The thread is usually blocked in accept. On Linux, shutting down the listening socket makes
  // that call return, and with stop already true the loop ends and the join can finish.
  stop = true;
  shutdown(listener, SHUT_RDWR);
  close(listener);
  closer.join();
  const auto no_greeting =
      lines({"Test profile: connected to localhost:3143 but got no IMAP greeting.",
             "The port is forwarded but the server isn't answering — the IMAP session will fail",
             "with \"connection lost\". On Windows + Podman this is usually WSL2 loopback",
             "forwarding: `localhost` resolves to IPv6 (::1) and the forward drops the connection.",
             "Enable WSL mirrored networking — see docs/manual-tests.md (step 2)."});
  EXPECT_NE(silent.output.find(" WARN vandorelle_config::profile: " + no_greeting + "\n"), std::string::npos)
      << silent.output;
  // With the seed variable at 0 the seeding must not even log a line.
  EXPECT_EQ(silent.output.find("seed_inbox"), std::string::npos);

  // The port is free again, so a start after a full stop must work. TearDownTestSuite ends this
  // server.
  EXPECT_EQ(mailserver("start").status, 0);
  EXPECT_EQ(mailserver("start").status, 0);
  EXPECT_EQ(mailserver("status").status, 0);
}

// The child: activation with a console logger that lets every event through.
int run_child() {
  auto logger = std::make_unique<logging::Logger>();
  logger->filter = logging::Filter::parse("trace").value();
  // The logger must be in place before the activation, or the events the tests search for would be
  // missing from the output.
  logging::install_logger(std::move(logger));
  activate_from_env();
  const char* dir = std::getenv("VANDORELLE_DATA_DIR");
  // Printed after the activation to show what it did to the variable. The text (unset) keeps a
  // missing variable apart from an empty one.
  std::printf("data dir variable: %s\n", dir ? dir : "(unset)");
  return 0;
}

}  // namespace
}  // namespace vandorelle::config::profile

int main(int argc, char** argv) {
  // Must come before the tests are set up: a child that went on would run the whole suite and
  // start further children.
  if (std::getenv(vandorelle::config::profile::kChildMarker) != nullptr) return vandorelle::config::profile::run_child();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
