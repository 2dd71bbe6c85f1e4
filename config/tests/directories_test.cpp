/*
 * Checks how the config, log and cache directories follow from environment variables, with the
 * password database as the last source for a home directory, and how config errors are worded. The
 * fixture first brings the environment to a known state. The tests then change variables and ask
 * the same path functions again within one process, so those functions must read the environment
 * on every call and keep no earlier result. The case without any home runs under another user id
 * and therefore needs root.
 */
#include "config/directories.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "config/dirs.hpp"
#include "config/tests/test_env.hpp"

namespace vandorelle::config {
namespace {

using testing::EnvGuard;

class Directories : public ::testing::Test {
 protected:
  // With the variables that can redirect a directory removed, results depend on HOME alone,
  // whatever the shell running the tests has exported.
  void SetUp() override {
    for (const char* name : {"VANDORELLE_DATA_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      env.unset(name);
    }
    env.set("HOME", "/home/anna");
  }
  EnvGuard env;
};

TEST_F(Directories, DataRootReplacesPerUserDirectories) {
  struct Case {
    std::string root, config, logs;
  };
  // The root is taken as given, relative or not. Set but empty still counts as a root: "" gives
  // the bare relative paths config and logs.
  const Case cases[] = {
      {"/srv/vandorelle", "/srv/vandorelle/config", "/srv/vandorelle/logs"},
      {"relative/root", "relative/root/config", "relative/root/logs"},
      {"", "config", "logs"},
  };
  env.unset("HOME");  // not consulted
  for (const auto& c : cases) {
    env.set("VANDORELLE_DATA_DIR", c.root);
    EXPECT_EQ(config_dir().value(), c.config) << c.root;
    EXPECT_EQ(logs::log_dir().value(), c.logs) << c.root;
    EXPECT_EQ(config_file_path(), std::filesystem::path(c.config) / "config.json");
  }
}

TEST_F(Directories, PerUserDirectoriesFollowXdgRules) {
  EXPECT_EQ(config_dir().value(), "/home/anna/.config/vandorelle");
  EXPECT_EQ(logs::log_dir().value(), "/home/anna/.local/share/vandorelle/logs");
  EXPECT_EQ(dirs::project_dirs()->cache_dir, "/home/anna/.cache/vandorelle");

  env.set("XDG_CONFIG_HOME", "/xdg/config");
  env.set("XDG_DATA_HOME", "/xdg/data");
  env.set("XDG_CACHE_HOME", "/xdg/cache");
  EXPECT_EQ(config_dir().value(), "/xdg/config/vandorelle");
  EXPECT_EQ(logs::log_dir().value(), "/xdg/data/vandorelle/logs");
  EXPECT_EQ(dirs::project_dirs()->cache_dir, "/xdg/cache/vandorelle");

  // Relative XDG values are ignored.
  env.set("XDG_CONFIG_HOME", "xdg/config");
  // For an XDG variable, empty means the same as not set, unlike VANDORELLE_DATA_DIR, so the logs
  // go back under HOME.
  env.set("XDG_DATA_HOME", "");
  EXPECT_EQ(config_dir().value(), "/home/anna/.config/vandorelle");
  EXPECT_EQ(logs::log_dir().value(), "/home/anna/.local/share/vandorelle/logs");
}

TEST_F(Directories, EmptyHomeFallsBackToThePasswordDatabase) {
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  for (bool set_empty : {true, false}) {
    if (set_empty) {
      env.set("HOME", "");
    } else {
      env.unset("HOME");
    }
    EXPECT_EQ(config_dir().value(), std::filesystem::path(entry->pw_dir) / ".config/vandorelle");
  }
}

TEST_F(Directories, WithoutAnyHomeThereIsNoConfigDirectory) {
  // A user without a password-database entry and without HOME.
  constexpr uid_t kUnknownUser = 54321;
  // Root is needed to switch to the other uid, and a uid with a database entry could yield a home
  // directory after all.
  if (::geteuid() != 0 || ::getpwuid(kUnknownUser) != nullptr) GTEST_SKIP() << "needs root and a free uid";
  env.unset("HOME");
  EXPECT_TRUE(testing::run_unprivileged(
      [] {
        // Both directory lookups report the missing home, while config_file_path returns a plain
        // path and falls back to a bare file name.
        const auto config = config_dir();
        const auto logs = logs::log_dir();
        return !config && config.error().is_no_config_dir() && !logs && logs.error().is_no_config_dir() &&
               config_file_path() == "vandorelle-config.json";
      },
      kUnknownUser));
}

TEST(ConfigErrorText, EachCaseHasItsText) {
  EXPECT_EQ(ConfigError::no_config_dir().to_string(), "could not determine a config directory for this platform");
  EXPECT_EQ(ConfigError::no_config_dir().debug_string(), "NoConfigDir");
  // The number in the text is the errno value behind the error code: permission_denied is EACCES,
  // 13 on Linux.
  const ConfigError io = IoError{std::make_error_code(std::errc::permission_denied)};
  EXPECT_EQ(io.to_string(), "config i/o error: Permission denied (os error 13)");
  const ConfigError json = core::json_reader::JsonError{"missing field `x`", 2, 5};
  EXPECT_EQ(json.to_string(), "config (de)serialization error: missing field `x` at line 2 column 5");
  EXPECT_EQ(json.debug_string(), "Json(Error(\"missing field `x`\", line: 2, column: 5))");
  const ConfigError keyring = KeyringError{"no such secret collection"};
  EXPECT_EQ(keyring.to_string(), "credential store error: no such secret collection");
  EXPECT_EQ(keyring.debug_string(), "Keyring(\"no such secret collection\")");
}

}  // namespace
}  // namespace vandorelle::config
