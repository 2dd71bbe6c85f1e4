// Folder state, UID lists, flags, deletions, drops and renames.

#include <algorithm>

#include "store_fixture.hpp"

namespace vandorelle::providers::imap::store::testing {
namespace {

// Runs folder-wide changes on a seeded store and checks them through the store's own calls and
// through SQL on a second connection. INBOX holds UIDs 10, 20 and 30, and Archive holds UID 5 with
// the same message id as INBOX's 10. That shared id shows whether removing one row wrongly takes
// away search hits or blobs that another row still needs. Blobs are also stored for an id with no
// row, so pruning has something to remove.
class FoldersTest : public StoreTest {
 protected:
  // The INBOX rows go in as 30, 10, 20, so an ascending UID list cannot come from insertion order
  // alone.
  void SetUp() override {
    Message shared = message("<shared@x>", "shared zebra");
    std::vector<UidMessage> inbox = {{30, message("<a@x>", "alpha kiwi")}, {10, shared}, {20, message("<b@x>", "bravo")}};
    ASSERT_TRUE(store_.upsert_rows("INBOX", inbox, false));
    std::vector<UidMessage> archive = {{5, shared}};
    ASSERT_TRUE(store_.upsert_rows("Archive", archive, false));
    std::vector<Bytes> blobs = {{1, 2, 3}};
    for (const char* id : {"<a@x>", "<shared@x>", "<orphan@x>"}) ASSERT_TRUE(store_.set_attachments(id, blobs));
  }
  // DISTINCT gives one entry per message however many blobs it has, and the sort makes the result
  // comparable with a fixed list.
  std::vector<std::string> blob_ids() const {
    auto db = raw();
    auto ids = sqlite::text_column(db, "SELECT DISTINCT message_id FROM attachments ORDER BY 1", {}).value();
    return ids;
  }
  // Opened while the fixture is constructed, so it is ready when SetUp runs.
  ImapStore store_ = open_store();
};

TEST_F(FoldersTest, StateRoundTripAndReplace) {
  EXPECT_EQ(store_.folder_state("INBOX").value(), std::nullopt);
  ASSERT_TRUE(store_.set_folder_state("INBOX", {7, 120, 0}, false));
  EXPECT_EQ(store_.folder_state("INBOX").value(), (FolderState{7, 120, 0}));
  // These are the largest unsigned 32-bit and 64-bit values. The second exceeds SQLite's signed
  // 64-bit integers, so it must survive storage without being clamped or rejected.
  ASSERT_TRUE(store_.set_folder_state("INBOX", {4294967295u, 121, 18446744073709551615ull}, true));
  EXPECT_EQ(store_.folder_state("INBOX").value(), (FolderState{4294967295u, 121, 18446744073709551615ull}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM folders"), 1);
  EXPECT_EQ(count("SELECT is_trash FROM folders"), 1);
  EXPECT_EQ(store_.folder_names().value(), std::vector<std::string>{"INBOX"});
}

TEST_F(FoldersTest, ExistingUidsAscending) {
  EXPECT_EQ(store_.existing_uids("INBOX").value(), (std::vector<std::uint32_t>{10, 20, 30}));
  // An unknown folder gives an empty list, not an error.
  EXPECT_TRUE(store_.existing_uids("Nowhere").value().empty());
}

TEST_F(FoldersTest, ApplyFlagsTouchesOnlyListedRows) {
  // UID 999 has no row and must not make the call fail. Only INBOX's UID 10 changes; the Archive
  // row of the same message keeps its flag.
  std::vector<std::pair<std::uint32_t, bool>> flags = {{10, false}, {999, false}};
  ASSERT_TRUE(store_.apply_flags("INBOX", flags));
  ASSERT_TRUE(store_.apply_flags("INBOX", {}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE seen = 0"), 1);
  EXPECT_EQ(count("SELECT seen FROM messages WHERE folder = 'Archive'"), 1);
}

TEST_F(FoldersTest, DeleteUidsRemovesRowsEntriesAndOrphanBlobs) {
  // UID 777 does not exist and is passed over. "<a@x>" loses its only row, so its blobs go, while
  // "<shared@x>" keeps them through Archive's UID 5.
  std::vector<std::uint32_t> uids = {30, 10, 777};
  ASSERT_TRUE(store_.delete_uids("INBOX", uids));
  EXPECT_EQ(store_.existing_uids("INBOX").value(), std::vector<std::uint32_t>{20});
  EXPECT_TRUE(search_ids(store_, "kiwi").empty());
  EXPECT_EQ(search_ids(store_, "zebra"), std::vector<std::string>{"<shared@x>"});  // still in Archive
  EXPECT_EQ(blob_ids(), std::vector<std::string>{"<shared@x>"});
}

TEST_F(FoldersTest, EmptyDeleteStillPrunesOrphans) {
  // With no UIDs no row is deleted, yet the blobs of "<orphan@x>" still go.
  ASSERT_TRUE(store_.delete_uids("INBOX", {}));
  EXPECT_EQ(blob_ids(), (std::vector<std::string>{"<a@x>", "<shared@x>"}));
}

TEST_F(FoldersTest, DropFolderLeavesOtherFolders) {
  ASSERT_TRUE(store_.set_folder_state("INBOX", {1, 31, 0}, false));
  ASSERT_TRUE(store_.drop_folder("INBOX"));
  EXPECT_EQ(store_.folder_state("INBOX").value(), std::nullopt);
  EXPECT_TRUE(store_.existing_uids("INBOX").value().empty());
  EXPECT_EQ(search_ids(store_, "zebra"), std::vector<std::string>{"<shared@x>"});
  EXPECT_TRUE(search_ids(store_, "alpha").empty());
  EXPECT_EQ(blob_ids(), std::vector<std::string>{"<shared@x>"});
  // Dropping a folder the store has no record of succeeds.
  ASSERT_TRUE(store_.drop_folder("Never synced"));
}

TEST_F(FoldersTest, RenameMovesStateRowsAndDisplayFolders) {
  // This row lives in "[Gmail]/All Mail" but is shown under Archive, so the rename has to reach a
  // row outside the renamed folder.
  Message displayed = message("<disp@x>", "displayed");
  displayed.folder = "Archive";
  std::vector<UidMessage> rows = {{1, displayed}};
  ASSERT_TRUE(store_.upsert_rows("[Gmail]/All Mail", rows, false));
  ASSERT_TRUE(store_.set_folder_state("Archive", {3, 6, 0}, false));

  ASSERT_TRUE(store_.rename_folder("Archive", "Archive2024"));
  EXPECT_EQ(store_.folder_state("Archive2024").value(), (FolderState{3, 6, 0}));
  EXPECT_EQ(store_.folder_state("Archive").value(), std::nullopt);
  EXPECT_EQ(store_.existing_uids("Archive2024").value(), std::vector<std::uint32_t>{5});
  // The count stays at 1: moving Archive's own UID 5 row must not give it a display folder of the
  // new name.
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE display_folder = 'Archive2024'"), 1);
  auto all = store_.all_messages(account_).value();
  EXPECT_TRUE(std::ranges::any_of(all, [](const Message& m) { return m.id == "<disp@x>" && m.folder == "Archive2024"; }));
  EXPECT_EQ(search_ids(store_, "displayed"), std::vector<std::string>{"<disp@x>"});
}

TEST_F(FoldersTest, RenameOntoASyncedFolderChangesNothing) {
  ASSERT_TRUE(store_.set_folder_state("INBOX", {1, 31, 0}, false));
  ASSERT_TRUE(store_.set_folder_state("Archive", {2, 6, 0}, false));
  auto result = store_.rename_folder("Archive", "INBOX");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().detail().starts_with("imap store: "));
  // The refused rename must leave state and rows together under the old name, with no half-moved
  // folder.
  EXPECT_EQ(store_.folder_state("Archive").value(), (FolderState{2, 6, 0}));
  EXPECT_EQ(store_.existing_uids("Archive").value(), std::vector<std::uint32_t>{5});
}

}  // namespace
}  // namespace vandorelle::providers::imap::store::testing
