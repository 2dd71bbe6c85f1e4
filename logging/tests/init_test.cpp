/*
 * Checks logging as a whole, from init to the console and the day file. Each run happens in a
 * child process with its own environment, since init works once per process and reads its settings
 * from there. The parent then compares the child's exit status, its captured output and the files
 * it left. Later cases cover a log directory that cannot be used and a second call of init.
 */
#include "logging/init.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "logging/log.hpp"
#include "logging/tests/test_support.hpp"

namespace vandorelle::logging {
namespace {

using testing::EnvChange;
using testing::read_file;
using testing::run_in_child;
using testing::TempDir;

// The day file written during a child's run (the only file in the directory).
std::string day_file_text(const std::filesystem::path& dir) {
  const auto names = testing::file_names(dir);
  if (names.size() != 1 || !std::regex_match(*names.begin(), std::regex(R"(vandorelle\.\d{4}-\d\d-\d\d\.log)"))) {
    // This text stands in for the file's contents, so the caller's comparison fails and shows the
    // reason.
    return "unexpected files in the log directory";
  }
  return read_file(dir / *names.begin());
}

std::function<void()> emit_sample(const std::filesystem::path& dir) {
  return [dir] {
    // The guard has to be named and kept: a temporary would be released at once, before the events
    // below are logged.
    auto guard = init(dir);
    debug("vandorelle", "debug of vandorelle");
    info("vandorelle", "Vandorelle starting", {{"version", "0.1.0"}, {"os", "linux"}});
    info("hyper::client", "info of another target");
    warn("hyper::client", "warn of another target");
    debug("vandorelle_config::profile", "debug of the profile");
  };  // the guard's release writes the queue out
}

TEST(Init, DefaultFilterReachesConsoleAndDayFile) {
  TempDir dir;
  // Neither a nor logs exists yet, so init must create the missing parents too.
  const auto child = run_in_child(emit_sample(dir.path() / "a" / "logs"),
                                  {{"VANDORELLE_LOG", nullptr}, {"NO_COLOR", "1"}});
  ASSERT_TRUE(child.exited_with(0)) << child.err;
  const std::regex want(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO vandorelle: Vandorelle starting version="0.1.0" os="linux"
\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  WARN hyper::client: warn of another target
)");
  // regex_match covers the whole output, so the two debug events and the Info event of
  // hyper::client must be missing, not just the two wanted lines present.
  EXPECT_TRUE(std::regex_match(child.out, want)) << child.out;
  EXPECT_EQ(day_file_text(dir.path() / "a" / "logs"), child.out);
}

TEST(Init, FilterVariableReplacesTheDefault) {
  TempDir dir;
  const auto child = run_in_child(emit_sample(dir.path()), {{"VANDORELLE_LOG", "vandorelle_config=debug"}, {"NO_COLOR", "1"}});
  ASSERT_TRUE(child.exited_with(0)) << child.err;
  EXPECT_NE(child.out.find("DEBUG vandorelle_config::profile"), std::string::npos) << child.out;
  // The variable names vandorelle_config alone, so even the Info event of vandorelle, which the
  // default admits, is gone.
  EXPECT_EQ(child.out.find("Vandorelle starting"), std::string::npos) << child.out;
}

TEST(Init, NoColorTurnsConsoleColoursOffOnlyWhenNotEmpty) {
  struct Case {
    const char* no_color;
    bool coloured;
  };
  for (const Case c : {Case{nullptr, true}, Case{"", true}, Case{"1", false}}) {
    // A fresh directory for each case keeps day_file_text to a single file.
    TempDir dir;
    const auto child = run_in_child(emit_sample(dir.path()), {{"NO_COLOR", c.no_color}});
    ASSERT_TRUE(child.exited_with(0)) << child.err;
    EXPECT_EQ(child.out.find("\x1b[") != std::string::npos, c.coloured) << (c.no_color ? c.no_color : "unset");
    // The day file stays free of escape codes even when the console is coloured.
    EXPECT_EQ(day_file_text(dir.path()).find('\x1b'), std::string::npos);
    EXPECT_NE(day_file_text(dir.path()).find("Vandorelle starting"), std::string::npos);
  }
}

TEST(Init, UnusableLogDirectoryFallsBackToTheConsole) {
  TempDir dir;
  std::ofstream(dir.path() / "file");
  struct Case {
    std::expected<std::filesystem::path, std::string> log_dir;
    std::string reason;
  };
  // The first case hands init an error in place of a path; the second gives a path beneath a
  // regular file, which init itself finds it cannot create.
  const std::vector<Case> cases = {
      {std::unexpected(std::string("no home directory")), "no home directory"},
      {dir.path() / "file" / "logs", "Not a directory"},
  };
  for (const Case& c : cases) {
    const auto child = run_in_child(
        [&] {
          const bool has_guard = init(c.log_dir).has_value();
          info("vandorelle", "still logging");
          // The child cannot return a value to the parent, so the exit status carries the answer:
          // 0 when no guard was returned.
          std::exit(has_guard ? 1 : 0);
        },
        {{"NO_COLOR", "1"}});
    EXPECT_TRUE(child.exited_with(0)) << "a guard was returned";
    EXPECT_NE(child.out.find(" WARN vandorelle::logging: file logging disabled, could not open log dir: " + c.reason),
              std::string::npos)
        << child.out;
    EXPECT_NE(child.out.find("INFO vandorelle: still logging"), std::string::npos);
  }
}

TEST(Init, SecondInitStopsTheProgram) {
  TempDir dir;
  const auto child = run_in_child([&] {
    auto first = init(dir.path());
    // The first guard is still alive here. The call must end the process, which is why it runs in
    // a child and a normal exit with 0 counts as failure.
    auto second = init(dir.path());
  });
  EXPECT_FALSE(child.exited_with(0));
  EXPECT_NE(child.err.find("failed to set global default subscriber"), std::string::npos) << child.err;
}

}  // namespace
}  // namespace vandorelle::logging
