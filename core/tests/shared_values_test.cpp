/*
 * Checks the value semantics of three shared holders: a list, an optional-like box and a string.
 * Most cases follow one pattern: copy a holder, change one side, then read both to see that the
 * other kept its contents. shares_with tells whether two holders still use one block, which
 * equality can't show, since separate blocks with the same items also compare equal. The threaded
 * case copies and drops one list on four threads at once and then checks that the source is
 * intact.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/model.hpp"

namespace vandorelle::core {
namespace {

using model::Attachment;
using model::EmailAddress;

TEST(SharedList, CopiesShareUntilOneChanges) {
  const SharedList<std::string> empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.data(), nullptr);  // an empty list holds no block

  SharedList<std::string> a = std::vector<std::string>{"one", "two"};
  SharedList<std::string> b = a;
  EXPECT_TRUE(b.shares_with(a));
  // Writing through the non-const operator[] must give b its own block first, or the assignment
  // would show through a as well.
  b[1] = "changed";
  EXPECT_FALSE(b.shares_with(a));
  EXPECT_EQ(a, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(b, (std::vector<std::string>{"one", "changed"}));

  SharedList<std::string> c = a;
  c.push_back("three");
  // The arguments go to the item's constructor, so (3, 'x') builds std::string(3, 'x'), which is
  // "xxx".
  c.emplace_back(3, 'x');
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(c, (std::vector<std::string>{"one", "two", "three", "xxx"}));
  for (auto& s : c) s += "!";  // changing through iteration
  EXPECT_EQ(c.back(), "xxx!");
  EXPECT_EQ(a.back(), "two");
  c.clear();
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(a.to_vector(), (std::vector<std::string>{"one", "two"}));
  // a still has two items, so index 2 is the first one out of range.
  EXPECT_THROW((void)a.at(2), std::out_of_range);
}

TEST(SharedList, ComparesItemsAndGrowsWhenUnshared) {
  SharedList<Attachment> list;
  // Twenty appends to a list that was never copied, so this covers growth without a second owner.
  for (int i = 0; i < 20; ++i) list.push_back({std::to_string(i), "text/plain", static_cast<std::uint64_t>(i)});
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list[19].filename, "19");
  EXPECT_EQ(list, SharedList<Attachment>(list.to_vector()));
  EXPECT_FALSE(list == SharedList<Attachment>{});
  // Items compare with their own equality: addresses fold case.
  EXPECT_EQ((SharedList<EmailAddress>{{"A@x.org", "A"}}), (SharedList<EmailAddress>{{"a@x.org", std::nullopt}}));
}

TEST(SharedList, CopiesDroppedOnOtherThreads) {
  const SharedList<std::string> shared = {"a long enough text to live on the heap"};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Capturing by value gives each closure its own copy, so copies also end on the worker
    // threads.
    threads.emplace_back([shared] {
      for (int i = 0; i < 10000; ++i) {
        SharedList<std::string> copy = shared;
        // One pass in a hundred writes to its copy, 100 times per thread, mixing detaching with
        // plain copy and drop.
        if (i % 100 == 0) copy.push_back("own");
      }
    });
  }
  // Joining comes before the checks so that no worker still touches the block; destroying a
  // joinable std::thread would also end the process.
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared.size(), 1u);
  EXPECT_EQ(shared[0], "a long enough text to live on the heap");
}

TEST(SharedBox, ReadsAsAnOptional) {
  SharedBox<std::string> box;
  EXPECT_FALSE(box.has_value());
  EXPECT_EQ(box, std::nullopt);
  EXPECT_EQ(box.value_or("none"), "none");
  EXPECT_FALSE(box.to_view());
  EXPECT_THROW((void)box.value(), std::bad_optional_access);

  box = std::string("<p>html</p>");
  SharedBox<std::string> copy = box;
  EXPECT_EQ(copy, "<p>html</p>");
  EXPECT_EQ(copy->size(), 11u);
  EXPECT_EQ(*copy.to_view(), "<p>html</p>");
  // Assigning to copy must replace only its own value; box, which it was copied from, still reads
  // as before.
  copy = std::optional<std::string>("other");
  EXPECT_EQ(*box, "<p>html</p>");
  EXPECT_EQ(copy, std::optional<std::string>("other"));
  copy.reset();
  EXPECT_EQ(copy.to_optional(), std::nullopt);
  EXPECT_EQ(box.to_optional(), std::optional<std::string>("<p>html</p>"));
  EXPECT_FALSE(box == copy);
}

TEST(SharedText, ReadsAsAStringAndCopiesShare) {
  const SharedText empty = std::string();
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.str(), "");
  const SharedText inbox = "INBOX";
  const SharedText copy = inbox;
  EXPECT_TRUE(copy.shares_with(inbox));
  // Equal text built separately gets its own block: sharing comes from copying, not from matching
  // contents.
  EXPECT_FALSE(SharedText("INBOX").shares_with(inbox));
  EXPECT_EQ(SharedText("INBOX"), inbox);
  EXPECT_EQ(inbox, "INBOX");
  EXPECT_LT(SharedText("Archive"), inbox);
  EXPECT_LT(empty, SharedText("A"));
  const std::string& text = inbox;
  EXPECT_EQ(std::string_view(inbox).size(), text.size());
  // Rows order by folder, then UID.
  EXPECT_LT((model::StoredRow{"INBOX", 9}), (model::StoredRow{"Trash", 1}));
  // With equal folders the UID decides, 1 before 2.
  EXPECT_LT((model::StoredRow{"INBOX", 1}), (model::StoredRow{"INBOX", 2}));
}

}  // namespace
}  // namespace vandorelle::core
