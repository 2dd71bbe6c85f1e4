// The file's version: the same after reads and after a sync's end that
// finds the folder as it was, changed by every write, also one made by a
// connection the store knows nothing of.

#include <functional>

#include "store_fixture.hpp"

namespace vandorelle::providers::imap::store::testing {
namespace {

class VersionTest : public StoreTest {};

TEST_F(VersionTest, ChangesWithEveryWriteAndOnlyThen) {
  auto store = open_store();
  const FolderState state{7, 120, 0};
  const std::vector<UidMessage> row{{1, message("<a@x>", "first")}};
  ASSERT_TRUE(store.upsert_rows("INBOX", row, false));
  ASSERT_TRUE(store.set_folder_state("INBOX", state, false));

  struct Case {
    const char* name;
    std::function<void()> act;
    bool changes;
  };
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"the rows read", [&] { ASSERT_TRUE(store.message_headers(account_)); }, false},
      {"the same folder state again", [&] { ASSERT_TRUE(store.set_folder_state("INBOX", state, false)); }, false},
      {"a new folder state", [&] { ASSERT_TRUE(store.set_folder_state("INBOX", {7, 121, 0}, false)); }, true},
      {"the folder marked as trash", [&] { ASSERT_TRUE(store.set_folder_state("INBOX", {7, 121, 0}, true)); }, true},
      {"a flag applied", [&] { ASSERT_TRUE(store.apply_flags("INBOX", std::vector{std::pair{1u, false}})); }, true},
      {"a row written", [&] { ASSERT_TRUE(store.upsert_rows("INBOX", row, false)); }, true},
      {"another store's write", [&] { ASSERT_TRUE(open_store().set_seen("<a@x>", true)); }, true},
      {"a commit behind the stores' back",
       [&] { ASSERT_TRUE(raw().execute("UPDATE messages SET subject = 'changed'")); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = store.version();
    ASSERT_TRUE(before);
    c.act();
    const auto after = store.version();
    EXPECT_EQ(after != before, c.changes);
    EXPECT_EQ(store.version(), after);  // and stays so while nothing is written
  }
}

}  // namespace
}  // namespace vandorelle::providers::imap::store::testing
