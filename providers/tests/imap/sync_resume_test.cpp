// A first sync killed part-way in a child process, then synced again: the
// second run starts after what the first one committed, and the cache ends
// up equal to the server, nothing lost and nothing twice.

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <tuple>

#include "providers/imap/store/imap_store.hpp"
#include "providers/imap/sync.hpp"
#include "providers/parse.hpp"
#include "providers/tests/imap/mail_fixture.hpp"

namespace vandorelle::providers::imap::testing {
namespace {

using store::ImapStore;

// The child dies as it commits its n-th transaction to the cache, which is
// therefore lost, as when the power goes at the worst moment.
int g_kill_at_commit = 0;
int g_commits = 0;

int die_on_commit(void*) {
  if (++g_commits == g_kill_at_commit) ::kill(::getpid(), SIGKILL);
  return 0;
}

// Installed on every connection the child opens.
int install_kill_hook(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3_commit_hook(db, die_on_commit, nullptr);
  return SQLITE_OK;
}

// uid → (message id, seen)
using FolderView = std::map<std::uint32_t, std::pair<std::string, bool>>;

class SyncResumeTest : public MailServerTest {
 protected:
  static constexpr const char* kFolder = "Resume";

  // `count` messages with ids <prefix><i>@resume, every third one read.
  void fill(const std::string& prefix, int count) {
    auto s = other_client();
    ASSERT_TRUE(s);
    for (int i = 0; i < count; ++i) {
      std::string id = prefix + std::to_string(i) + "@resume";
      ASSERT_TRUE(s->append(kFolder, bytes(simple_message(id, "Message " + id)), i % 3 == 0));
    }
  }

  // Creates the cache file, so that the child's only commits are its sync's.
  std::filesystem::path new_cache(const std::string& name) {
    auto path = data_dir_ / (name + ".sqlite");
    std::filesystem::create_directories(data_dir_);
    EXPECT_TRUE(ImapStore::open_resolved(path));
    return path;
  }

  // Syncs the folder in a child process that SIGKILLs itself on its n-th
  // commit; true when it died that way.
  bool sync_killed(const std::filesystem::path& cache, int kill_at_commit) {
    pid_t pid = ::fork();
    if (pid == 0) {
      g_kill_at_commit = kill_at_commit;
      sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(install_kill_hook));
      auto session = client::connect(imap_, AuthSecret{AuthSecret::Password{password()}});
      auto cached = ImapStore::open_resolved(cache);
      if (session && cached) {
        (void)sync::sync_folder_with(**session, *cached, kFolder, {}, account_.id, core::sync_progress::make());
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // The number of headers the sync set out to fetch.
  std::uint64_t sync(const std::filesystem::path& cache) {
    auto session = client::connect(imap_, AuthSecret{AuthSecret::Password{password()}});
    auto cached = ImapStore::open_resolved(cache);
    EXPECT_TRUE(session && cached);
    if (!session || !cached) return 0;
    auto progress = core::sync_progress::make();
    auto st = sync::sync_folder_with(**session, *cached, kFolder, {}, account_.id, progress);
    EXPECT_TRUE(st) << st.error().to_string();
    EXPECT_EQ(progress->done.load(), progress->total.load());
    return progress->total.load();
  }

  FolderView server() {
    auto s = other_client();
    auto uids = s->uid_search_all(kFolder).value();
    auto fetched = s->uid_fetch_headers(kFolder, uids).value();
    FolderView view;
    for (const auto& m : fetched) {
      auto parsed = parse::parse_message_full(bytes(m.raw), account_.id, kFolder, false);
      if (parsed) view[m.uid] = {parsed->message.id, m.seen};
    }
    return view;
  }

  static FolderView cache_rows(const std::filesystem::path& cache) {
    auto db = store::sqlite::Connection::open(cache).value();
    auto stmt = db.prepare("SELECT uid, id, seen FROM messages WHERE folder = ?1", {kFolder}).value();
    FolderView view;
    auto ok = store::sqlite::for_each_row(stmt, [&](const store::sqlite::Statement& row) {
      view[static_cast<std::uint32_t>(row.column_int64(0))] = {row.column_text(1), row.column_int64(2) != 0};
    });
    EXPECT_TRUE(ok);
    return view;
  }
};

TEST_F(SyncResumeTest, AKilledFirstSyncResumesAfterItsCommittedRows) {
  constexpr int kMessages = 1000;  // five chunks
  create(kFolder);
  fill("m", kMessages);
  struct Case {
    const char* name;
    int kill_at_commit;     // one commit per chunk of 200
    std::size_t kept;       // rows the killed sync leaves
    bool recreate = false;  // the server folder gets a new UIDVALIDITY
  };
  const Case cases[] = {
      {"killed writing the first chunk", 1, 0},
      {"killed writing the fourth chunk", 4, 600},
      // Last: it replaces the folder the other cases read.
      {"killed writing the fourth chunk, folder recreated", 4, 600, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cache = new_cache("cache" + std::to_string(n++));
    ASSERT_TRUE(sync_killed(cache, c.kill_at_commit));
    ASSERT_EQ(cache_rows(cache).size(), c.kept);
    std::size_t expected_fetches = kMessages - c.kept;
    if (c.recreate) {
      auto s = other_client();
      ASSERT_TRUE(s->delete_folder(kFolder));
      ASSERT_TRUE(s->create(kFolder));
      fill("n", 300);
      expected_fetches = 300;  // nothing of the old folder counts
    }

    EXPECT_EQ(sync(cache), expected_fetches);
    auto expected = server();
    ASSERT_EQ(expected.size(), c.recreate ? 300u : std::size_t{kMessages});
    EXPECT_EQ(cache_rows(cache), expected);

    // Once finished, the state is the server's own and a new sync fetches nothing.
    auto selected = other_client()->select(kFolder).value();
    auto state = ImapStore::open_resolved(cache)->folder_state(kFolder).value();
    ASSERT_TRUE(state);
    EXPECT_EQ(std::tie(state->uidvalidity, state->uidnext), std::tie(selected.first, selected.second));
    EXPECT_EQ(sync(cache), 0u);
  }
}

}  // namespace
}  // namespace vandorelle::providers::imap::testing
