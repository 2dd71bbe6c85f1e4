// A first sync whose header fetch or cache write fails part-way: the failure
// is returned without hanging, the cache keeps exactly the chunks written
// before it, and the next sync ends with the same rows as parsing every
// header of the server one by one. A sync into an empty cache returns what
// the header read of the cache returns.

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <tuple>

#include "providers/imap/store/imap_store.hpp"
#include "providers/imap/store/raw_row.hpp"
#include "providers/imap/sync.hpp"
#include "providers/parse.hpp"
#include "providers/tests/imap/mail_fixture.hpp"

namespace vandorelle::providers::imap::testing {
namespace {

using core::provider::ProviderError;
using core::provider::Result;
using core::provider::Status;
using store::ImapStore;

// Passes every call to a real session; before each header fetch, runs the
// hook, whose error (if any) the fetch returns.
class HookedFetch final : public client::ImapSession {
 public:
  using Hook = std::function<Status()>;
  using FolderHook = std::function<Status(std::string_view folder)>;
  HookedFetch(client::SessionPtr real, FolderHook hook) : real_(std::move(real)), hook_(std::move(hook)) {}
  // The hook runs before the n-th header fetch only.
  HookedFetch(client::SessionPtr real, int hook_at, Hook hook)
      : HookedFetch(std::move(real), [hook_at, hook = std::move(hook), fetches = 0](std::string_view) mutable {
          return ++fetches == hook_at ? hook() : Status();
        }) {}

  Result<std::vector<client::FetchedMessage>> uid_fetch_headers(std::string_view folder,
                                                                std::span<const std::uint32_t> uids) override {
    if (auto st = hook_(folder); !st) return std::unexpected(st.error());
    return real_->uid_fetch_headers(folder, uids);
  }
  Result<std::vector<client::FolderInfo>> list_folders() override { return real_->list_folders(); }
  Result<client::SelectPair> select(std::string_view f) override { return real_->select(f); }
  Result<std::vector<std::uint32_t>> uid_search_all(std::string_view f) override { return real_->uid_search_all(f); }
  Result<std::vector<client::FetchedMessage>> uid_fetch_bodies(std::string_view f,
                                                               std::span<const std::uint32_t> u) override {
    return real_->uid_fetch_bodies(f, u);
  }
  Result<std::vector<client::FlagPair>> uid_fetch_flags(std::string_view f, std::span<const std::uint32_t> u) override {
    return real_->uid_fetch_flags(f, u);
  }
  Status uid_store_seen(std::string_view f, std::uint32_t u, bool s) override { return real_->uid_store_seen(f, u, s); }
  Status uid_move(std::string_view f, std::uint32_t u, std::string_view t) override { return real_->uid_move(f, u, t); }
  Status uid_delete(std::string_view f, std::uint32_t u) override { return real_->uid_delete(f, u); }
  Status append(std::string_view f, std::span<const std::uint8_t> r, bool s) override { return real_->append(f, r, s); }
  Status create(std::string_view f) override { return real_->create(f); }
  Status rename(std::string_view a, std::string_view b) override { return real_->rename(a, b); }
  Status delete_folder(std::string_view f) override { return real_->delete_folder(f); }
  Result<std::optional<char32_t>> hierarchy_delimiter() override { return real_->hierarchy_delimiter(); }

 private:
  client::SessionPtr real_;
  FolderHook hook_;
};

ProviderError connection_reset() { return ProviderError::other("imap: connection reset"); }

// Every connection opened while a case runs refuses its n-th commit. Atomic:
// a fetch hook may set it while the writer commits.
std::atomic<int> g_refuse_commit = 0;
std::atomic<int> g_commits = 0;

int refuse_commit(void*) { return ++g_commits == g_refuse_commit ? 1 : 0; }

int install_commit_hook(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3_commit_hook(db, refuse_commit, nullptr);
  return SQLITE_OK;
}

auto fields(const Message& m) {
  return std::tie(m.id, m.from, m.to, m.cc, m.subject, m.body_text, m.body_html, m.attachments, m.folder, m.date,
                  m.account_id, m.from_me, m.is_trashed, m.seen, m.body_deferred);
}

class SyncPipelineTest : public MailServerTest {
 protected:
  static constexpr const char* kFolder = "Pipeline";
  static constexpr int kMessages = 1000;  // five chunks

  void SetUp() override {
    MailServerTest::SetUp();
    if (IsSkipped()) return;
    fill(kFolder, kMessages, "p");
  }
  void TearDown() override {
    if (auto s = other_client()) {
      (void)s->delete_folder(kFolder);
      (void)s->delete_folder(kSecond);
    }
    MailServerTest::TearDown();
  }

  void fill(const std::string& folder, int count, const std::string& prefix) {
    create(folder);
    auto s = other_client();
    ASSERT_TRUE(s);
    for (int i = 0; i < count; ++i) {
      std::string id = prefix + std::to_string(i) + "@pipeline";
      std::string date = "Tue, 1 Jul 2025 10:" + std::to_string(10 + i % 50) + ":00 +0000";
      ASSERT_TRUE(s->append(folder, bytes(simple_message(id, "Message " + id, "hi", date)), i % 3 == 0));
    }
  }

  static constexpr const char* kSecond = "Pipeline2";  // made by the tests that need it

  // The folder's rows as parsing each of the server's header blocks gives
  // them, ordered by UID.
  std::vector<Message> parsed_one_by_one(const std::string& folder = kFolder) {
    auto s = other_client();
    auto fetched = s->uid_fetch_headers(folder, s->uid_search_all(folder).value()).value();
    std::vector<Message> out;
    for (const auto& m : fetched) {
      auto parsed = parse::parse_header_block(bytes(m.raw), account_.id, folder, false);
      if (!parsed) continue;
      parsed->message.seen = m.seen;
      out.push_back(std::move(parsed->message));
    }
    return out;
  }

  static std::vector<Message> cached(ImapStore& store, const core::Uuid& account,
                                     const std::string& folder = kFolder) {
    return store.select_messages("SELECT " + std::string(store::kMessageColumns) +
                                     " FROM messages m WHERE folder = ?1 ORDER BY uid",
                                 std::vector<std::string>{folder}, account)
        .value();
  }
};

TEST_F(SyncPipelineTest, AFailurePartWayIsReturnedAndKeepsOnlyTheChunksBeforeIt) {
  const auto expected = parsed_one_by_one();
  ASSERT_EQ(expected.size(), std::size_t{kMessages});
  struct Case {
    const char* name;
    int fail_fetch_at;    // 0: every fetch succeeds
    int refuse_commit_at;  // 0: every commit succeeds; one commit per chunk
    std::size_t kept;
  };
  const Case cases[] = {
      {"the first fetch fails", 1, 0, 0},
      {"the third fetch fails", 3, 0, 400},
      {"the last fetch fails", 5, 0, 800},
      {"the third chunk's commit fails", 0, 3, 400},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = data_dir_ / ("cache" + std::to_string(n++) + ".sqlite");
    std::filesystem::create_directories(data_dir_);
    ASSERT_TRUE(ImapStore::open_resolved(path));  // its schema commit comes before the hook
    auto progress = core::sync_progress::make();
    Status st;
    {
      g_commits = 0;
      g_refuse_commit = c.refuse_commit_at;
      sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(install_commit_hook));
      auto store = ImapStore::open_resolved(path);
      ASSERT_TRUE(store);
      HookedFetch session(other_client(), c.fail_fetch_at, [] { return Status(std::unexpected(connection_reset())); });
      st = sync::sync_folder_with(session, *store, kFolder, {}, account_.id, progress);
      sqlite3_cancel_auto_extension(reinterpret_cast<void (*)(void)>(install_commit_hook));
    }
    ASSERT_FALSE(st);
    if (c.fail_fetch_at) {
      EXPECT_EQ(st.error(), connection_reset());
    }
    EXPECT_EQ(progress->done.load(), c.kept);

    auto store = ImapStore::open_resolved(path);
    ASSERT_TRUE(store);
    auto rows = cached(*store, account_.id);
    ASSERT_EQ(rows.size(), c.kept);
    for (std::size_t i = 0; i < c.kept; ++i) EXPECT_EQ(fields(rows[i]), fields(expected[i])) << i;

    auto session = other_client();
    ASSERT_TRUE(sync::sync_folder_with(*session, *store, kFolder, {}, account_.id, core::sync_progress::make()));
    rows = cached(*store, account_.id);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(fields(rows[i]), fields(expected[i])) << i;
  }
}

// With two folders the fetching thread runs into the second while the writer
// still works on the first. A fetch failure in the second, or a refused
// commit set off by the second's first fetch, is returned without hanging;
// the folder fetched first keeps whole chunks from its start (all of them
// when only the fetch failed), the other nothing; the next sync ends with
// every row of both.
TEST_F(SyncPipelineTest, AFailureWhileTheNextFolderIsFetchedKeepsWhatWasCommitted) {
  fill(kSecond, 400, "q");
  std::map<std::string, std::vector<Message>> expected{{kFolder, parsed_one_by_one(kFolder)},
                                                       {kSecond, parsed_one_by_one(kSecond)}};
  struct Case {
    const char* name;
    bool fail_fetch;  // else the next commit is refused
  };
  const Case cases[] = {{"the second folder's first fetch fails", true},
                        {"a commit fails while the second folder is fetched", false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = data_dir_ / ("next" + std::to_string(n++) + ".sqlite");
    std::filesystem::create_directories(data_dir_);
    ASSERT_TRUE(ImapStore::open_resolved(path));
    std::string first;  // of the two, the folder fetched first
    Result<std::vector<Message>> synced;
    {
      g_commits = 0;
      g_refuse_commit = 0;
      sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(install_commit_hook));
      auto store = ImapStore::open_resolved(path);
      ASSERT_TRUE(store);
      HookedFetch session(other_client(), [&](std::string_view folder) -> Status {
        if (!expected.contains(std::string(folder))) return {};
        if (first.empty()) first = folder;
        if (folder == first) return {};
        if (c.fail_fetch) return std::unexpected(connection_reset());
        if (g_refuse_commit == 0) g_refuse_commit = g_commits + 1;
        return {};
      });
      synced = sync::sync_account_and_load(session, *store, account_.id, core::sync_progress::make());
      sqlite3_cancel_auto_extension(reinterpret_cast<void (*)(void)>(install_commit_hook));
    }
    ASSERT_FALSE(synced);
    if (c.fail_fetch) {
      EXPECT_EQ(synced.error(), connection_reset());
    }
    const std::string second = first == kFolder ? kSecond : kFolder;

    auto store = ImapStore::open_resolved(path);
    ASSERT_TRUE(store);
    auto rows = cached(*store, account_.id, first);
    EXPECT_TRUE(rows.size() % sync::kChunk == 0 || rows.size() == expected[first].size()) << rows.size();
    if (c.fail_fetch) {
      EXPECT_EQ(rows.size(), expected[first].size());
    }
    ASSERT_LE(rows.size(), expected[first].size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(fields(rows[i]), fields(expected[first][i])) << i;
    EXPECT_TRUE(cached(*store, account_.id, second).empty());

    auto session = other_client();
    ASSERT_TRUE(sync::sync_account_and_load(*session, *store, account_.id, core::sync_progress::make()));
    for (const auto& [folder, want] : expected) {
      rows = cached(*store, account_.id, folder);
      ASSERT_EQ(rows.size(), want.size()) << folder;
      for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(fields(rows[i]), fields(want[i])) << folder << i;
    }
  }
}

// The messages a sync into an empty cache returns are those the header read
// of the cache returns, field for field and in the same order; when another
// connection wrote to the cache meanwhile, its row is among them too.
TEST_F(SyncPipelineTest, SyncedMessagesAreThoseTheCacheReadsBack) {
  struct Case {
    const char* name;
    bool write_meanwhile;
  };
  const Case cases[] = {{"nothing else writes", false}, {"another connection writes during the sync", true}};
  Message foreign = parsed_one_by_one().front();
  foreign.id = "<foreign@pipeline>";
  const std::vector<store::UidMessage> foreign_rows{{1, foreign}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = data_dir_ / ("load" + std::to_string(n++) + ".sqlite");
    std::filesystem::create_directories(data_dir_);
    auto store = ImapStore::open_resolved(path);
    ASSERT_TRUE(store);
    HookedFetch session(other_client(), c.write_meanwhile ? 2 : 0, [&]() -> Status {
      auto other = ImapStore::open_resolved(path);
      if (!other) return std::unexpected(ProviderError::other("no second store"));
      return other->upsert_rows("Elsewhere", foreign_rows, false);
    });
    auto synced = sync::sync_account_and_load(session, *store, account_.id, core::sync_progress::make());
    ASSERT_TRUE(synced) << synced.error().to_string();
    auto read = store->message_headers(account_.id).value();
    ASSERT_GE(read.size(), std::size_t{kMessages});
    ASSERT_EQ(synced->size(), read.size());
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(fields((*synced)[i]), fields(read[i])) << i;
    EXPECT_EQ(find(*synced, "<foreign@pipeline>") != nullptr, c.write_meanwhile);
  }
}

// A sync into an empty cache trusts it holds only its own rows at each
// folder's end, unless another connection wrote meanwhile: a row of the
// folder that the server lacks, written by another connection during the
// sync, still goes.
TEST_F(SyncPipelineTest, ARowWrittenMeanwhileThatTheServerLacksGoesAtTheFolderEnd) {
  constexpr std::uint32_t kStrayUid = 4000000000u;
  Message stray = parsed_one_by_one().front();
  stray.id = "<stray@pipeline>";
  const std::vector<store::UidMessage> stray_rows{{kStrayUid, stray}};
  auto path = data_dir_ / "stray.sqlite";
  std::filesystem::create_directories(data_dir_);
  auto store = ImapStore::open_resolved(path);
  ASSERT_TRUE(store);
  HookedFetch session(other_client(), 2, [&]() -> Status {
    auto other = ImapStore::open_resolved(path);
    if (!other) return std::unexpected(ProviderError::other("no second store"));
    return other->upsert_rows(kFolder, stray_rows, false);
  });
  auto synced = sync::sync_account_and_load(session, *store, account_.id, core::sync_progress::make());
  ASSERT_TRUE(synced) << synced.error().to_string();
  auto uids = store->existing_uids(kFolder).value();
  EXPECT_EQ(uids.size(), std::size_t{kMessages});
  EXPECT_EQ(std::ranges::count(uids, kStrayUid), 0);
  EXPECT_EQ(find(*synced, "<stray@pipeline>"), nullptr);
}

}  // namespace
}  // namespace vandorelle::providers::imap::testing
