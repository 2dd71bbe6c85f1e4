/*
 * Runs ConfigStore against real files in a scratch folder and checks file text, accepted and
 * rejected input, exact error messages, failed and concurrent saves, and the clearing of leftover
 * temporaries. Tests that touch the disk share the ConfigFile fixture, which supplies a folder, a
 * path in it and a store for that path. Faults come from the system where possible: permissions, a
 * directory in a file's place, or a size limit in a forked child. A listing error comes from the
 * readdir replacement below, whose switches are global to the process, so the test that arms it
 * must disarm it again.
 */
#include "config/config_store.hpp"

#include <gtest/gtest.h>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include "config/file_io.hpp"
#include "config/tests/test_env.hpp"

// A folder listing that fails after its first entry, as a disk error would:
// the standard library reports it from the directory iterator's increment.
namespace failing_listing {
// While this is false, readdir passes calls straight through. The replacement serves the whole
// process, whichever thread lists a folder, hence the atomics.
std::atomic<bool> armed{false};
// Set once a real name has been handed out; from then on armed calls fail. Nothing resets it, so
// another test that arms the fault would have to clear it first.
std::atomic<bool> gave_entry{false};
}  // namespace failing_listing

// Defined in the test program, so it is found ahead of the C library's function, also for calls
// made by the standard library's directory iterators.
extern "C" dirent* readdir(DIR* dir) {
  using Readdir = dirent* (*)(DIR*);
  // RTLD_NEXT asks for the next definition after this one. Calling readdir by name here would
  // recurse.
  static const auto real = reinterpret_cast<Readdir>(::dlsym(RTLD_NEXT, "readdir"));
  if (!failing_listing::armed) return real(dir);
  if (failing_listing::gave_entry) {
    // readdir returns null both at the end of a folder and on failure; only errno tells the two
    // apart.
    errno = EIO;
    return nullptr;
  }
  dirent* entry = real(dir);
  // Directory iterators skip "." and "..", so counting them could make the listing fail before its
  // caller has seen any entry.
  if (entry != nullptr && std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
    failing_listing::gave_entry = true;
  }
  return entry;
}

namespace vandorelle::config {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::ScratchDir;
using testing::write_text;

core::model::Account sample_account() {
  auto account = core::model::Account::create("Work", {{"anna@example.org", std::nullopt}},
                                              {"imap.example.org", 993, core::model::ConnectionSecurity::Tls, "anna"});
  account.auth = core::model::AuthMethod::oauth2(core::model::OAuthProvider::Google);
  account.retention = core::model::RetentionWindow::Days90;
  return account;
}

// Most values differ from the defaults, such as light for dark, -5 for null and false for true, so
// a field lost in saving or loading shows up. The quoted and accented title also exercises string
// escaping.
AppConfig sample_config() {
  AppConfig config;
  config.accounts = {sample_account(), sample_account()};
  config.theme = Theme::Light;
  config.set_custom_title("id:a@b", "Anna");
  config.set_custom_title("id:c@d", "Café \"C\"");
  config.last_update_check = -5;
  config.skipped_update_version = "v1.2.3";
  config.auto_update_check = false;
  // This key does not appear in the default text expected by WritesPrettyJsonInDeclarationOrder,
  // so the round trip is what covers it.
  config.all_mail_folders = {{"some-account", {"[Mail]/All", "Archive"}}};
  return config;
}

void expect_same(const AppConfig& a, const AppConfig& b) {
  // ASSERT leaves only this helper, not the calling test, but that is enough to keep the loop from
  // indexing past the shorter list.
  ASSERT_EQ(a.accounts.size(), b.accounts.size());
  for (std::size_t i = 0; i < a.accounts.size(); ++i) {
    EXPECT_TRUE(core::model::same_account(a.accounts[i], b.accounts[i]));
  }
  EXPECT_EQ(a.theme, b.theme);
  EXPECT_EQ(a.custom_titles, b.custom_titles);
  EXPECT_EQ(a.last_update_check, b.last_update_check);
  EXPECT_EQ(a.skipped_update_version, b.skipped_update_version);
  EXPECT_EQ(a.auto_update_check, b.auto_update_check);
  EXPECT_EQ(a.all_mail_folders, b.all_mail_folders);
}

// The names in the configuration folder: after any save only the file itself
// is left, no temporary or lock file.
std::vector<std::string> folder_names(const fs::path& folder) {
  // The order of a directory listing is unspecified, so a caller that expects several names has to
  // sort them.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// GoogleTest builds a new fixture object for each test, so no files carry over. The members depend
// on each other in declaration order: folder, path, store.
class ConfigFile : public ::testing::Test {
 protected:
  ScratchDir dir;
  fs::path path = dir.path() / "config.json";
  ConfigStore store = ConfigStore::create(path);
};

TEST_F(ConfigFile, MissingFileReadsAsDefaultsAndWritesNothing) {
  auto config = store.load();
  ASSERT_TRUE(config) << config.error().to_string();
  expect_same(*config, AppConfig{});
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(ConfigFile, SaveThenLoadKeepsEverything) {
  const AppConfig config = sample_config();
  ASSERT_TRUE(store.save(config));
  auto loaded = store.load();
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  expect_same(*loaded, config);
  EXPECT_FALSE(fs::exists(file_io::temporary_path(path)));

  // Saving the loaded configuration again must give the same bytes, which also catches differences
  // that expect_same does not compare.
  const std::string first = read_text(path);
  ASSERT_TRUE(store.save(*loaded));
  EXPECT_EQ(read_text(path), first);
}

TEST_F(ConfigFile, WritesPrettyJsonInDeclarationOrder) {
  AppConfig config;
  config.set_custom_title("k", "T");
  ASSERT_TRUE(store.save(config));
  // Compared as exact text: key order, two-space indentation, the empty list as [] and the missing
  // final newline are all part of the expected format.
  EXPECT_EQ(read_text(path),
            "{\n"
            "  \"accounts\": [],\n"
            "  \"theme\": \"dark\",\n"
            "  \"custom_titles\": {\n"
            "    \"k\": \"T\"\n"
            "  },\n"
            "  \"last_update_check\": null,\n"
            "  \"skipped_update_version\": null,\n"
            "  \"auto_update_check\": true\n"
            "}");
}

TEST_F(ConfigFile, AcceptedForms) {
  struct Case {
    std::string text;
    Theme theme;
    std::optional<std::int64_t> last_check;
    bool auto_check;
  };
  // Missing fields take defaults and unknown keys are skipped. A theme may also be an object with
  // a null value, and the whole configuration may be an array read by position: [[], "light", {},
  // -3] sets accounts, theme, titles and last check, and leaves the update switch at true.
  const Case cases[] = {
      {"{}", Theme::Dark, std::nullopt, true},
      {" {\"theme\": \"light\", \"last_update_check\": null}\n", Theme::Light, std::nullopt, true},
      {"{\"theme\": {\"light\": null}, \"last_update_check\": 1700000000}", Theme::Light, 1700000000, true},
      {"{\"future_key\": {\"x\": [1, 2.5]}, \"auto_update_check\": false}", Theme::Dark, std::nullopt, false},
      {"[[], \"light\", {}, -3]", Theme::Light, -3, true},
      {"[]", Theme::Dark, std::nullopt, true},
  };
  for (const auto& c : cases) {
    write_text(path, c.text);
    auto config = store.load();
    ASSERT_TRUE(config) << c.text << ": " << config.error().to_string();
    EXPECT_EQ(config->theme, c.theme) << c.text;
    EXPECT_EQ(config->last_update_check, c.last_check) << c.text;
    EXPECT_EQ(config->auto_update_check, c.auto_check) << c.text;
  }
}

TEST_F(ConfigFile, BadContentIsAJsonErrorAndTheFileIsKept) {
  const std::string account = std::string(R"({"id":"not-a-uuid","display_name":"x"})");
  struct Case {
    std::string text, message;
  };
  // Positions count from 1, and an early end is reported one past the last character: {"accounts":
  // [ has 14 characters, so the error is at column 15. A bad value is reported where it starts, so
  // "Light" is at column 11, its opening quote.
  const Case cases[] = {
      {"", "config (de)serialization error: EOF while parsing a value at line 1 column 1"},
      {"  \n ", "config (de)serialization error: EOF while parsing a value at line 2 column 2"},
      {"{\"accounts\": [", "config (de)serialization error: EOF while parsing a list at line 1 column 15"},
      {"{\"theme\": \"Light\"}",
       "config (de)serialization error: unknown variant `Light`, expected `dark` or `light` at line 1 column 11"},
      {"{\"theme\": 1}",
       "config (de)serialization error: invalid type: integer `1`, expected enum Theme at line 1 column 11"},
      {"{\"theme\": \"dark\",\n \"theme\": \"dark\"}",
       "config (de)serialization error: duplicate field `theme` at line 2 column 2"},
      {"{\"last_update_check\": 1.5}",
       "config (de)serialization error: invalid type: floating point `1.5`, expected i64 at line 1 column 23"},
      {"{\"accounts\": null}",
       "config (de)serialization error: invalid type: null, expected a sequence at line 1 column 14"},
      {"{\"auto_update_check\": null}",
       "config (de)serialization error: invalid type: null, expected a boolean at line 1 column 23"},
      {"{\"custom_titles\": {\"k\": 1}}",
       "config (de)serialization error: invalid type: integer `1`, expected a string at line 1 column 25"},
      {"{\"accounts\": [" + account + "]}",
       "config (de)serialization error: UUID parsing failed: invalid length: expected length 32 for simple format, "
       "found 10 at line 1 column 21"},
      {"true",
       "config (de)serialization error: invalid type: boolean `true`, expected struct AppConfig at line 1 column 1"},
      {"{} {}", "config (de)serialization error: trailing characters at line 1 column 4"},
      {"\xef\xbb\xbf{}", "config (de)serialization error: expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    write_text(path, c.text);
    auto config = store.load();
    ASSERT_FALSE(config) << c.text;
    EXPECT_TRUE(config.error().is_json());
    EXPECT_EQ(config.error().to_string(), c.message);
    // A failed load must not replace the file with defaults, or the user's settings would be lost.
    EXPECT_EQ(read_text(path), c.text);
  }
}

TEST_F(ConfigFile, UnreadableFileIsAnIoError) {
  fs::create_directory(path);  // a directory in the file's place
  auto config = store.load();
  ASSERT_FALSE(config);
  EXPECT_TRUE(config.error().is_io());
  EXPECT_EQ(config.error().to_string(), "config i/o error: Is a directory (os error 21)");

  fs::remove(path);
  write_text(path, "{}");
  fs::permissions(path, fs::perms::none);
  // Permission bits do not stop root, so the denied load goes through run_unprivileged to give the
  // same result whoever runs the tests.
  EXPECT_TRUE(testing::run_unprivileged([&] {
    auto denied = store.load();
    return !denied && denied.error().to_string() == "config i/o error: Permission denied (os error 13)";
  }));
}

TEST_F(ConfigFile, SaveCreatesMissingDirectories) {
  const ConfigStore nested = ConfigStore::create(dir.path() / "a" / "b" / "config.json");
  ASSERT_TRUE(nested.save(AppConfig{}));
  EXPECT_TRUE(fs::is_regular_file(nested.path()));
}

TEST_F(ConfigFile, SaveToABareFileNameUsesTheWorkingDirectory) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  const auto saved = ConfigStore::create("vandorelle-config.json").save(AppConfig{});
  // Restored before the assertions, since a failing ASSERT returns at once and would leave later
  // tests in the scratch folder.
  fs::current_path(previous);
  ASSERT_TRUE(saved) << saved.error().to_string();
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "vandorelle-config.json"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(ConfigFile, FailedSaveLeavesThePreviousFile) {
  ASSERT_TRUE(store.save(sample_config()));
  const std::string before = read_text(path);

  // The lock file cannot be opened.
  fs::path lock = path;
  lock += ".lock";
  // A directory under the lock file's name makes opening it fail, so the save has to stop before
  // it touches the configuration.
  fs::create_directory(lock);
  auto blocked = store.save(AppConfig{});
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().is_io());
  EXPECT_EQ(read_text(path), before);
  fs::remove(lock);

  // The temporary file cannot be written whole (a file size limit): it is
  // removed, not left behind.
  const pid_t pid = ::fork();
  // Resource limits and signal settings belong to the whole process, so they are changed in a
  // child. It leaves through _exit, which runs neither the fixture's destructors nor the rest of
  // the test run.
  if (pid == 0) {
    // By default SIGXFSZ ends the process. With it ignored, the write that passes the limit fails
    // with EFBIG, error 27, which the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // 16 bytes is far less than the sample configuration needs, so the temporary can be created
    // but not completed.
    const rlimit limit{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto too_big = store.save(sample_config());
    ::_exit(!too_big && too_big.error().to_string() == "config i/o error: File too large (os error 27)" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The exit status means something only after a normal exit, so a child killed by a signal counts
  // as a failure too.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_text(path), before);
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"config.json"});

  // A read-only configuration directory.
  fs::permissions(dir.path(), fs::perms(0555));
  // Mode 0555 still allows listing and entering the folder but not creating files in it, so the
  // save cannot make its helper files.
  EXPECT_TRUE(testing::run_unprivileged([&] {
    auto denied = store.save(AppConfig{});
    return !denied && denied.error().to_string() == "config i/o error: Permission denied (os error 13)";
  }));
  // Without write access restored, an ordinary user could not delete the folder's contents
  // afterwards.
  fs::permissions(dir.path(), fs::perms(0755));
  EXPECT_EQ(read_text(path), before);

  // The parent cannot be created: a file is in its way.
  const auto below_file = ConfigStore::create(path / "config.json").save(AppConfig{});
  // The target's parent is config.json itself, a regular file, so it cannot serve as a directory.
  ASSERT_FALSE(below_file);
  EXPECT_TRUE(below_file.error().is_io());
}

// Two threads and two processes save in a loop while a reader loads: every
// load sees one whole file and no save fails because of another.
TEST_F(ConfigFile, ConcurrentSavesNeverShowAPartialFileAndNeverFail) {
  // Four writers with 80 saves each make 320 saves competing for one path.
  constexpr int kSaves = 80;
  ASSERT_TRUE(store.save(sample_config()));
  // Returns the first error's text, or an empty string when all saves succeed. Each writer changes
  // its own title on every turn, so successive saves differ in content.
  const auto save_loop = [this](const std::string& writer) {
    AppConfig config = sample_config();
    for (int i = 0; i < kSaves; ++i) {
      config.set_custom_title(writer, std::to_string(i));
      if (auto saved = store.save(config); !saved) return saved.error().to_string();
    }
    return std::string();
  };
  // Forked before any thread exists.
  std::vector<pid_t> children;
  // A forked child keeps only the calling thread, so a lock held by another thread at that moment
  // would stay locked in it. Each child exits inside the loop and never reaches the next fork.
  for (const char* writer : {"process-a", "process-b"}) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(save_loop(writer).empty() ? 0 : 1);
    children.push_back(pid);
  }
  std::atomic<bool> writing = true;
  std::atomic<int> loads = 0;
  // Written only by the reader thread and read after its join, so it needs no lock.
  std::string first_bad_load;
  std::thread reader([&] {
    // The second condition guarantees at least one load even if the writers finish before this
    // thread starts.
    while (writing || loads == 0) {
      auto loaded = store.load();
      ++loads;
      if (!loaded && first_bad_load.empty()) first_bad_load = loaded.error().to_string();
    }
  });
  std::string thread_errors[2];
  std::thread a([&] { thread_errors[0] = save_loop("thread-a"); });
  std::thread b([&] { thread_errors[1] = save_loop("thread-b"); });
  a.join();
  b.join();
  // The processes are waited for before `writing` is cleared, so the reader keeps loading until
  // the last writer is done.
  for (const pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a saving process failed";
  }
  writing = false;
  reader.join();
  EXPECT_EQ(thread_errors[0], "");
  EXPECT_EQ(thread_errors[1], "");
  EXPECT_EQ(first_bad_load, "") << "after " << loads << " loads";
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"config.json"});
}

// Saves killed between writing their temporary and the rename leave it
// behind; the next save clears them, and only them.
TEST_F(ConfigFile, SaveRemovesTheTemporariesOfKilledSaves) {
  // The first two names have six characters after ".tmp." and must go. "notes" has five, and the
  // last name belongs to another file, so both must stay.
  for (const char* name : {"config.json.tmp.a1B2c3", "config.json.tmp.zzzzzz", "config.json.tmp.notes",
                           "window.json.tmp.q9W8e7"}) {
    write_text(dir.path() / name, "{}");
  }
  ASSERT_TRUE(store.save(sample_config()));
  auto names = folder_names(dir.path());
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"config.json", "config.json.tmp.notes", "window.json.tmp.q9W8e7"}));
}

// Clearing them is best effort: a folder that cannot be listed whole does
// not stop the save.
TEST_F(ConfigFile, SaveGoesOnWhenTheFolderCannotBeListedWhole) {
  // With two files present, whichever is listed first, the listing breaks off before the other.
  write_text(dir.path() / "config.json.tmp.a1B2c3", "{}");
  write_text(dir.path() / "notes", "x");
  failing_listing::armed = true;
  // A default-constructed expected<void> holds success, so if save threw, the later check of
  // `saved` would still pass; the checks for no exception and for the file cover that case.
  std::expected<void, ConfigError> saved;
  // EXPECT rather than ASSERT, so that the test goes on to the disarming line even when an
  // exception is caught.
  EXPECT_NO_THROW(saved = store.save(sample_config()));
  failing_listing::armed = false;
  // Shows that the save really listed the folder; otherwise the test could pass without meeting
  // the fault.
  EXPECT_TRUE(failing_listing::gave_entry);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(ConfigFile, SavedFileIsTheOwnersOnly) {
  ASSERT_TRUE(store.save(AppConfig{}));
  // The mask leaves the nine read, write and execute bits, which must come to 0600.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(TemporaryPath, ReplacesTheExtension) {
  struct Case {
    std::string path, tmp;
  };
  // Only the part after the last dot counts as the extension, so a.b.txt becomes a.b.json.tmp. A
  // leading dot starts a name, not an extension, so .hidden keeps its whole name, and a name
  // without an extension gains .json.tmp.
  const Case cases[] = {
      {"/c/config.json", "/c/config.json.tmp"}, {"vandorelle-config.json", "vandorelle-config.json.tmp"},
      {"/c/window", "/c/window.json.tmp"},      {"/c/a.b.txt", "/c/a.b.json.tmp"},
      {"/c/.hidden", "/c/.hidden.json.tmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_io::temporary_path(c.path), c.tmp);
}

TEST(CustomTitles, TrimmedTitleIsStoredAndBlankOneRemoves) {
  AppConfig config;
  // Trimming applies to the title alone and includes the no-break space U+00A0; the key keeps its
  // spaces.
  config.set_custom_title(" key ", "\u00a0 Family\t");
  EXPECT_EQ(config.custom_titles.at(" key "), "Family");
  config.set_custom_title(" key ", "Friends");
  EXPECT_EQ(config.custom_titles.at(" key "), "Friends");
  config.set_custom_title(" key ", "   ");
  EXPECT_TRUE(config.custom_titles.empty());
  // Removing a title that was never set is accepted and adds no empty entry.
  config.set_custom_title("absent", "");
  EXPECT_TRUE(config.custom_titles.empty());
}

}  // namespace
}  // namespace vandorelle::config
