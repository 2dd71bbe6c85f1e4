// Folder roles, the seen test, UID sets and quoted names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "providers/imap/client/command.hpp"
#include "providers/imap/client/folder_kind.hpp"
#include "providers/imap/client/session.hpp"

namespace vandorelle::providers::imap::client {
namespace {

// Checks the pure helpers that turn server text into folder roles, shown attributes and a seen
// flag, and those that turn UIDs and folder names into command text. Each test compares plain
// return values, so no session or server is involved and the tests can run in any order.
TEST(ClassifyFolder, AttributesOutrankNamesAndTrashOutranksSent) {
  struct Case {
    std::string name;
    std::vector<std::string> attributes;
    FolderKind kind;
  };
  // Without a role attribute, the part after the last '/' or '.' decides: "Mail/INBOX" is an
  // inbox, "INBOX/Receipts" is not, and "Sent/" ends in an empty part, hence Other. Sent and trash
  // words match inside that part, so "Unsent" counts as Sent.
  const std::vector<Case> cases = {
      {"INBOX", {}, FolderKind::Inbox},
      {"Inbox", {}, FolderKind::Inbox},
      {"Mail/INBOX", {}, FolderKind::Inbox},
      {"Archive.inbox", {}, FolderKind::Inbox},
      {"INBOX/Receipts", {}, FolderKind::Other},
      {"Sent Items", {}, FolderKind::Sent},
      {"INBOX.Sent", {}, FolderKind::Sent},
      {"Unsent", {}, FolderKind::Sent},
      {"Deleted Messages", {}, FolderKind::Trash},
      {"INBOX.Trash", {}, FolderKind::Trash},
      {"Sent-Trash", {}, FolderKind::Trash},
      {"Drafts", {}, FolderKind::Other},
      {"Junk", {}, FolderKind::Other},
      {"Archive", {}, FolderKind::Other},
      {"Sent/", {}, FolderKind::Other},
      {"Sent", {"\\Trash"}, FolderKind::Trash},
      {"Trash", {"\\Sent", "\\All"}, FolderKind::All},
      {"Stuff", {"\\SENT"}, FolderKind::Sent},
      {"Stuff", {"\\sent"}, FolderKind::Sent},
      {"Archive", {"\\HasNoChildren"}, FolderKind::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_folder(c.name, c.attributes), c.kind) << c.name;
  }
  EXPECT_EQ(to_string(FolderKind::Trash), "Trash");
}

// Role attributes come back in one canonical spelling whatever case the server used, while
// unrecognised ones pass through unchanged.
TEST(AttributeText, KeepsRolesAndUnknownsDropsOtherStandardOnes) {
  EXPECT_EQ(attribute_text("\\sent"), "\\Sent");
  EXPECT_EQ(attribute_text("\\ALL"), "\\All");
  EXPECT_EQ(attribute_text("\\HasNoChildren"), "\\HasNoChildren");
  EXPECT_EQ(attribute_text("\\Important"), "\\Important");
  for (const char* dropped : {"\\Noselect", "\\noinferiors", "\\Marked", "\\Drafts", "\\Junk", "\\Archive"}) {
    EXPECT_FALSE(attribute_text(dropped).has_value()) << dropped;
  }
}

// Absent flags and an empty flag list both mean unseen, and the comparison is case-sensitive.
TEST(IsSeen, MatchesTheExactFlag) {
  FetchResponse r;
  EXPECT_FALSE(is_seen(r));
  r.flags = std::vector<std::string>{};
  EXPECT_FALSE(is_seen(r));
  r.flags = std::vector<std::string>{"\\Answered", "\\Seen"};
  EXPECT_TRUE(is_seen(r));
  r.flags = std::vector<std::string>{"\\SEEN"};
  EXPECT_FALSE(is_seen(r));
}

TEST(UidSetText, WritesEveryUidInOrderAndRangesOnlyWhenAskedFor) {
  const std::vector<std::uint32_t> repeated = {3, 1, 3};
  EXPECT_EQ(uid_set_text(repeated), "3,1,3");
  EXPECT_EQ(uid_set_ranges(repeated), "3,1,3");
  const std::vector<std::uint32_t> largest = {4294967295u};
  EXPECT_EQ(uid_set_text(largest), "4294967295");
  EXPECT_EQ(uid_set_ranges(largest), "4294967295");
  EXPECT_EQ(uid_set_text({}), "");
  EXPECT_EQ(uid_set_ranges({}), "");
  // Only neighbours that step up by one merge, so the final 2 stays apart from the first run. The
  // last pair ends where adding one would wrap to 0 in 32 bits.
  const std::vector<std::uint32_t> runs = {1, 2, 3, 5, 7, 8, 4294967294u, 4294967295u, 2};
  EXPECT_EQ(uid_set_text(runs), "1,2,3,5,7,8,4294967294,4294967295,2");
  EXPECT_EQ(uid_set_ranges(runs), "1:3,5,7:8,4294967294:4294967295,2");
}

TEST(Quoted, EscapesQuotesAndBackslashesAndRefusesLineBreaks) {
  EXPECT_EQ(quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(quoted(""), "\"\"");
  EXPECT_EQ(quoted("Entw\xc3\xbcrfe"), "\"Entw\xc3\xbcrfe\"");
  // The line feed is reported although the carriage return comes first in the input. The message
  // holds the raw character, not an escape.
  EXPECT_EQ(quoted("a\rb\nc").error().description(), "validate: invalid character in input: '\n'");
  EXPECT_EQ(quoted("a\rb").error().description(), "validate: invalid character in input: '\r'");
}

}  // namespace
}  // namespace vandorelle::providers::imap::client
