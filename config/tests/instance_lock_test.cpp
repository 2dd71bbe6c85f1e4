// One program per data folder: the lock taken by a start is refused to
// another process until the first one lets it go.

#include "config/instance_lock.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "config/tests/test_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace vandorelle::config {
namespace {

using testing::EnvGuard;

// What a second process gets: 0 locked, 3 already running, 1 otherwise.
int lock_in_another_process() {
  // The child inherits the environment as it is at this moment, so a test chooses the folder by
  // setting the variables before the call.
  const pid_t child = ::fork();
  if (child == 0) {
    auto lock = lock_data_folder();
    // _exit skips destructors and exit handlers, so the child neither runs the cleanup of the
    // parent's objects nor prints its copy of buffered test output.
    if (lock) ::_exit(0);
    ::_exit(std::holds_alternative<InstanceLockError::AlreadyRunning>(lock.error().value) ? 3 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal gives -1, which can't be mistaken for one of the three answers.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstanceLock, ASecondStartOnTheSameDataFolderIsRefusedUntilTheFirstEnds) {
  const vandorelle::testing::TempDir dir;
  EnvGuard env;
  const auto data = dir.path() / "data";
  env.set("VANDORELLE_DATA_DIR", data.string());

  // The optional lets the test end the lock's life at a chosen point. The data folder isn't
  // created here, so locking has to create it along with the file.
  std::optional<std::expected<InstanceLock, InstanceLockError>> first = lock_data_folder();
  ASSERT_TRUE(*first) << first->error().to_string();
  EXPECT_TRUE(std::filesystem::exists(data / "vandorelle.lock"));
  EXPECT_EQ(lock_in_another_process(), 3);

  // Another data folder is another program.
  env.set("VANDORELLE_DATA_DIR", (dir.path() / "other").string());
  EXPECT_EQ(lock_in_another_process(), 0);
  env.set("VANDORELLE_DATA_DIR", data.string());

  const InstanceLockError refused{InstanceLockError::AlreadyRunning{data}};
  EXPECT_EQ(refused.to_string(), "Vandorelle is already running with the data folder " + data.string() +
                                     ". Switch to its window, or close it before starting Vandorelle again.");

  // The lock lasts as long as the InstanceLock object, so destroying it stands in for the end of
  // the program.
  first.reset();  // the first program ends
  EXPECT_EQ(lock_in_another_process(), 0);
}

TEST(InstanceLock, WithoutADataRootEveryPerUserFolderIsLocked) {
  EnvGuard env;
  env.unset("VANDORELLE_DATA_DIR");
  env.set("HOME", "/home/anna");
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) env.unset(name);
  // Comparing vectors makes the order part of the check: data, config, cache.
  EXPECT_EQ(instance_lock_paths().value(),
            (std::vector<std::filesystem::path>{"/home/anna/.local/share/vandorelle/vandorelle.lock",
                                                "/home/anna/.config/vandorelle/vandorelle.lock",
                                                "/home/anna/.cache/vandorelle/vandorelle.lock"}));
  // A root that is set but empty replaces the three folders by one relative path.
  env.set("VANDORELLE_DATA_DIR", "");
  EXPECT_EQ(instance_lock_paths().value(), std::vector<std::filesystem::path>{"vandorelle.lock"});
}

// A start that shares any one folder with a running program is refused,
// naming that folder; the folders are made private to the user.
TEST(InstanceLock, ASecondStartSharingAnyFolderIsRefused) {
  const vandorelle::testing::TempDir dir;
  EnvGuard env;
  env.unset("VANDORELLE_DATA_DIR");
  env.set("HOME", dir.path().string());
  const char* folders[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
  for (const char* name : folders) env.set(name, (dir.path() / name).string());
  auto first = lock_data_folder();
  ASSERT_TRUE(first) << first.error().to_string();
  for (const char* name : folders) {
    // The mask drops the set-id and sticky bits; what is left must be exactly 0700.
    EXPECT_EQ(std::filesystem::status(dir.path() / name / "vandorelle").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all)
        << name;
  }
  // Each round moves all three folders under other and then puts one back, so exactly one is
  // shared. In the first round that is XDG_DATA_HOME.
  for (const char* shared : folders) {
    for (const char* name : folders) env.set(name, (dir.path() / "other" / name).string());
    env.set(shared, (dir.path() / shared).string());
    EXPECT_EQ(lock_in_another_process(), 3) << shared;
    // Asked again in this process because the exit code of a child can't carry the folder named in
    // the error.
    auto refused = lock_data_folder();
    ASSERT_FALSE(refused) << shared;
    const auto* running = std::get_if<InstanceLockError::AlreadyRunning>(&refused.error().value);
    ASSERT_NE(running, nullptr) << shared;
    EXPECT_EQ(running->folder, dir.path() / shared / "vandorelle");
  }
  // Nothing is shared now. Success also shows that the refused attempts left no lock behind on the
  // folders under other.
  for (const char* name : folders) env.set(name, (dir.path() / "other" / name).string());
  EXPECT_EQ(lock_in_another_process(), 0);
}

}  // namespace
}  // namespace vandorelle::config
