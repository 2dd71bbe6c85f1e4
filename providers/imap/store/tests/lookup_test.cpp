// Finding messages by id and keeping their seen flag.

#include "store_fixture.hpp"

namespace vandorelle::providers::imap::store::testing {
namespace {

// Looks messages up by id across two folders and changes their seen flag. "<both@x>" has a row in
// INBOX and one in Trash, while "<trash@x>" has only UID 5 in Trash, which separates searches of
// the whole store from those bound to one folder.
class LookupTest : public StoreTest {
 protected:
  void SetUp() override {
    std::vector<UidMessage> inbox = {{11, message("<both@x>", "s")}};
    std::vector<UidMessage> trash = {{4, message("<both@x>", "s")}, {5, message("<trash@x>", "s")}};
    ASSERT_TRUE(store_.upsert_rows("INBOX", inbox, false));
    ASSERT_TRUE(store_.upsert_rows("Trash", trash, false));
  }
  ImapStore store_ = open_store();
};

TEST_F(LookupTest, ContainsLocateAndUidFor) {
  EXPECT_TRUE(store_.contains_message_id("<trash@x>").value());
  EXPECT_FALSE(store_.contains_message_id("<none@x>").value());
  EXPECT_EQ(store_.locate("<trash@x>").value(), (core::model::StoredRow{"Trash", 5}));
  EXPECT_EQ(store_.locate("<none@x>").value(), std::nullopt);
  // Two rows match, so only the presence of a result is checked, not which row it names.
  EXPECT_TRUE(store_.locate("<both@x>").value().has_value());
  EXPECT_EQ(store_.uid_for("INBOX", "<both@x>").value(), 11u);
  EXPECT_EQ(store_.uid_for("INBOX", "<trash@x>").value(), std::nullopt);
}

TEST_F(LookupTest, SetSeenChangesEveryRowOfTheId) {
  ASSERT_TRUE(store_.set_seen("<both@x>", false));
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE seen = 0"), 2);
  // An id without rows is not an error.
  ASSERT_TRUE(store_.set_seen("<none@x>", true));
}

TEST_F(LookupTest, UidOutsideThirtyTwoBitsIsAnError) {
  // 4294967296 is 2^32, one past the largest 32-bit UID; plain narrowing would turn it into 0. It
  // is written by SQL because the store's calls take 32-bit UIDs.
  raw().execute("UPDATE messages SET uid = 4294967296 WHERE id = '<trash@x>'").value();
  auto located = store_.locate("<trash@x>");
  ASSERT_FALSE(located);
  EXPECT_TRUE(located.error().detail().starts_with("imap store: "));
}

}  // namespace
}  // namespace vandorelle::providers::imap::store::testing
