/*
 * Crashes child processes in different ways and checks what is left behind: the ERROR line on the
 * console and in the day file, the crash file, and the way the process ended. crash_in_child
 * starts logging and the hook and then runs the crash; expect_report checks the report in its
 * three places. The earlier handlers set by the tests end the process with their own exit status,
 * which proves that the hook handed the crash on.
 */
#include "logging/panic_hook.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <csignal>
#include <regex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>

#include "logging/init.hpp"
#include "logging/log.hpp"
#include "logging/tests/test_support.hpp"

namespace vandorelle::logging {
namespace {

using testing::ChildResult;
using testing::file_names;
using testing::read_file;
using testing::run_in_child;
using testing::TempDir;

// An exit status of its own tells the earlier handler's exit apart from a normal end, a failed
// start and death by a signal.
constexpr int kPreviousHookExit = 42;

void previous_terminate() {
  static constexpr char kText[] = "previous terminate handler ran\n";
  ::write(STDERR_FILENO, kText, sizeof kText - 1);
  ::_exit(kPreviousHookExit);
}

void previous_signal_handler(int) {
  // The handler uses just write and _exit, which may be called in a signal handler; stdio and exit
  // may not. The length leaves out the closing zero.
  static constexpr char kText[] = "previous signal handler ran\n";
  ::write(STDERR_FILENO, kText, sizeof kText - 1);
  ::_exit(kPreviousHookExit);
}

// Starts logging and the hook in dir as the program does, then runs crash.
ChildResult crash_in_child(const std::filesystem::path& dir, const std::function<void()>& crash,
                           bool own_previous_handlers = true) {
  return run_in_child(
      [&] {
        // These must be in place before the hook is installed, since it hands on to whatever it
        // finds at that moment. Without them the system's own behaviour follows the report.
        if (own_previous_handlers) {
          std::set_terminate(previous_terminate);
          std::signal(SIGSEGV, previous_signal_handler);
        }
        ::umask(022);
        // Being static, the guard is not tied to this lambda's scope, so logging is still running
        // when the crash comes.
        static auto guard = init(dir);
        install_panic_hook(dir);
        info("vandorelle", "before the crash");
        // noexcept keeps the exception from the test framework's handlers.
        [&crash]() noexcept { crash(); }();
      },
      {{"NO_COLOR", "1"}, {"VANDORELLE_LOG", nullptr}});
}

std::vector<std::string> crash_files(const std::filesystem::path& dir) {
  std::vector<std::string> found;
  for (const std::string& name : file_names(dir)) {
    if (std::regex_match(name, std::regex(R"(crash-\d{8}-\d{6}\.txt)"))) found.push_back(name);
  }
  return found;
}

std::string day_file(const std::filesystem::path& dir) {
  for (const std::string& name : file_names(dir)) {
    if (name.starts_with("vandorelle.")) return read_file(dir / name);
  }
  // An empty text makes the caller's searches fail if there is no day file.
  return {};
}

// The report's head in the crash file, and as escaped in the ERROR line.
void expect_report(const std::filesystem::path& dir, const ChildResult& child, const std::string& message,
                   const std::string& location) {
  // The crash file holds real line breaks, while the log line holds each as a backslash and n.
  // Quotes in the message are the same in both.
  const std::string head = "panic: " + message + "\nlocation: " + location + "\nbacktrace:\n";
  const std::string line_head = "ERROR vandorelle::panic: panic: " + message + "\\nlocation: " + location +
                                "\\nbacktrace:\\n";
  EXPECT_NE(child.out.find(line_head), std::string::npos) << child.out;
  // Two line breaks in all mean the whole report, backtrace included, took one line and was logged
  // once; a second report would make three.
  EXPECT_EQ(std::count(child.out.begin(), child.out.end(), '\n'), 2) << "one line each: start, crash\n"
                                                                     << child.out;
  EXPECT_NE(day_file(dir).find("before the crash"), std::string::npos);
  EXPECT_NE(day_file(dir).find(line_head), std::string::npos) << day_file(dir);

  const auto files = crash_files(dir);
  ASSERT_EQ(files.size(), 1u);
  const std::string report = read_file(dir / files[0]);
  EXPECT_TRUE(report.starts_with(head)) << report;
  // The backtrace differs from run to run, so the test asks just that something follows the
  // heading.
  EXPECT_GT(report.size(), head.size()) << "no backtrace";
  struct stat st {};
  ::stat((dir / files[0]).c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // 0666 less the umask
}

TEST(PanicHook, UncaughtExceptionsAreReportedThenHandedOn) {
  struct Case {
    std::function<void()> raise;
    std::string message;
  };
  // A thrown int or std::string is no std::exception and has no message to show, so a fixed text
  // takes its place. In the last case the exception leaves a thread's function, which calls
  // std::terminate on that thread while the main thread waits in join.
  const std::vector<Case> cases = {
      {[] { throw std::runtime_error("server said \"no\""); }, "server said \"no\""},
      {[] { throw 42; }, "<non-string panic payload>"},
      {[] { throw std::string("text, but not an exception"); }, "<non-string panic payload>"},
      {[] { std::thread([] { throw std::out_of_range("on a worker"); }).join(); }, "on a worker"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto child = crash_in_child(dir.path(), c.raise);
    EXPECT_TRUE(child.exited_with(kPreviousHookExit)) << child.status;
    // The comparison is exact, so the hook may write nothing of its own to standard error.
    EXPECT_EQ(child.err, "previous terminate handler ran\n");
    expect_report(dir.path(), child, c.message, "<unknown>");
  }
}

TEST(PanicHook, PanicCarriesItsLocation) {
  TempDir dir;
  // The line number is worked out from this line, so the throw must stay on the very next one;
  // anything put between them breaks the test.
  const int throw_line = __LINE__ + 1;
  const auto child = crash_in_child(dir.path(), [] { throw Panic("state broken"); });
  EXPECT_TRUE(child.exited_with(kPreviousHookExit));
  const auto files = crash_files(dir.path());
  ASSERT_EQ(files.size(), 1u);
  // The text stops after the colon that follows the line number, leaving the column open.
  const std::string want = fmt::format("panic: state broken\nlocation: {}:{}:", __FILE__, throw_line);
  EXPECT_TRUE(read_file(dir.path() / files[0]).starts_with(want)) << read_file(dir.path() / files[0]);
}

TEST(PanicHook, DefaultTerminateStillAbortsOnceReported) {
  TempDir dir;
  // The false keeps the default terminate handler, which prints its own message and then aborts.
  // That raises SIGABRT, which the hook also watches.
  const auto child = crash_in_child(dir.path(), [] { throw std::logic_error("boom"); }, false);
  EXPECT_TRUE(child.killed_by(SIGABRT)) << child.status;
  EXPECT_NE(child.err.find("terminate called after throwing"), std::string::npos) << child.err;
  expect_report(dir.path(), child, "boom", "<unknown>");  // the abort that follows adds no second report
}

TEST(PanicHook, FaultIsReportedWithItsAddressThenHandedOn) {
  TempDir dir;
  // A page with no access rights gives a fault at an address known beforehand. It is mapped before
  // the child starts, so the parent can compare the same address with the report.
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  // volatile keeps the compiler from dropping a write whose result is not used.
  const auto child = crash_in_child(dir.path(), [page] { *static_cast<volatile int*>(page) = 1; });
  EXPECT_TRUE(child.exited_with(kPreviousHookExit)) << child.status;
  EXPECT_EQ(child.err, "previous signal handler ran\n");
  char address[32];
  std::snprintf(address, sizeof address, "%#lx", reinterpret_cast<unsigned long>(page));
  expect_report(dir.path(), child, "fatal signal SIGSEGV (invalid memory access)", address);
  ::munmap(page, 4096);
}

TEST(PanicHook, AbortIsReportedThenTakesItsDefaultAction) {
  TempDir dir;
  // The program ends by the signal itself, not by an exit status, so whoever started it still sees
  // an abort.
  const auto child = crash_in_child(dir.path(), [] { std::abort(); }, false);
  EXPECT_TRUE(child.killed_by(SIGABRT)) << child.status;
  expect_report(dir.path(), child, "fatal signal SIGABRT (aborted)", "<unknown>");
}

// As root, permissions do not stop writes: the child gives up root first.
void make_read_only(const std::filesystem::path& dir) {
  std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                        std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                        std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  // Setting the real, effective and saved user together leaves no way back to root. If it fails,
  // the abort ends the child by a signal, and the test's check of the exit status fails.
  if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) std::abort();
}

TEST(PanicHook, ReadOnlyLogDirectoryStillGivesTheErrorLine) {
  TempDir parent;
  // The child no longer runs as root when it crashes, so the parent directory must be open to
  // others for it to reach logs.
  std::filesystem::permissions(parent.path(), std::filesystem::perms::all);
  const auto dir = parent.path() / "logs";
  const auto child = crash_in_child(dir, [&] {
    // This comes after init has created the directory and opened the day file. Permissions are
    // checked on opening, so logging goes on, while the new crash file cannot be created.
    make_read_only(dir);
    throw std::runtime_error("disk trouble");
  });
  EXPECT_TRUE(child.exited_with(kPreviousHookExit)) << child.status;
  EXPECT_EQ(child.err, "previous terminate handler ran\n");
  EXPECT_NE(child.out.find("ERROR vandorelle::panic: panic: disk trouble\\nlocation: <unknown>"), std::string::npos)
      << child.out;
  EXPECT_TRUE(crash_files(dir).empty());
}

}  // namespace
}  // namespace vandorelle::logging
