// Temporary files of attachments and HTML views, their names and keys, and
// the texts of attachment lookups.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app-logic/attachments/file_name.hpp"
#include "app-logic/attachments/message_key.hpp"
#include "app-logic/attachments/resolve.hpp"
#include "app-logic/attachments/temp_files.hpp"
#include "tests/support/temp_dir.hpp"

namespace vandorelle::app_logic::testing {
namespace {

namespace fs = std::filesystem;
using namespace attachments;

// Takes the characters alone, without a terminating zero.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// A file that can't be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Uses lstat so that a link is not followed to its target. The mask drops the file type and keeps
// the permission, set-id and sticky bits, so a stray special bit would fail the comparison too.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Some literals are split, as in "\xae" "fdp.exe", because a hex escape would otherwise swallow
// the following f and d as digits. The case with the embedded zero passes its length of 9, or the
// string would end after the "a". The case ".\x01." shows that the check for dot names has to
// follow the removal of control characters: it turns into ".." and then falls back to
// "attachment".
TEST(FileNameTest, NamesFromMailAreCleaned) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\x\\evil.exe", "evil.exe"},
      {"dir/", "attachment"},
      {"   ", "attachment"},
      {".", "attachment"},
      {"..", "attachment"},
      {".\x01.", "attachment"},
      {"  spaced name.txt  ", "spaced name.txt"},
      {std::string("a\0b\x1f\x7f.txt", 9), "ab.txt"},
      {"invoice\xe2\x80\xae" "fdp.exe", "invoicefdp.exe"},  // right-to-left override
      {"x\xe2\x81\xa6y\xe2\x80\x8f.txt", "xy.txt"},      // isolate and mark
      {"a\xc0\xaf" "b.txt", "ab.txt"},                   // overlong "/"
      {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
      {"a\xc2\x85" "b", "ab"},  // C1 control
  };
  for (const auto& c : cases) EXPECT_EQ(clean_file_name(c.in), c.out) << c.in;
  // The name is 304 bytes long, and the cut comes out of the stem so that the extension survives.
  const std::string long_name = std::string(300, 'a') + ".pdf";
  const std::string cleaned = clean_file_name(long_name);
  EXPECT_EQ(cleaned.size(), kMaxFileNameBytes);
  EXPECT_TRUE(cleaned.ends_with(".pdf"));
  std::string wide;
  // Two bytes per character make 400 in all. 127 characters fill 254 bytes and a 128th would reach
  // 256, so the cut must not split a character to use up an odd byte.
  for (int i = 0; i < 200; ++i) wide += "\xc3\xa9";
  EXPECT_EQ(clean_file_name(wide).size(), 254u);  // whole characters only
}

// The number goes before the last extension alone, hence "archive.tar (3).gz". A leading dot does
// not start an extension, so ".bashrc" gets its number at the end.
TEST(FileNameTest, NumberedCopiesKeepTheExtensionAndTheLimit) {
  const struct {
    std::string in;
    unsigned number;
    std::string out;
  } cases[] = {
      {"report.pdf", 2, "report (2).pdf"},
      {"archive.tar.gz", 3, "archive.tar (3).gz"},
      {"README", 2, "README (2)"},
      {".bashrc", 2, ".bashrc (2)"},
      {"caf\xc3\xa9", 12, "caf\xc3\xa9 (12)"},
  };
  for (const auto& c : cases) EXPECT_EQ(numbered_file_name(c.in, c.number), c.out) << c.in;
  std::string wide;
  // The stem is 250 bytes, and " (2)" with ".pdf" adds 8, giving 258. Shortening the stem to 123
  // characters gives 246 + 8 = 254; 124 would give 256.
  for (int i = 0; i < 125; ++i) wide += "\xc3\xa9";
  const std::string numbered = numbered_file_name(wide + ".pdf", 2);
  EXPECT_EQ(numbered.size(), 254u);  // whole characters only
  EXPECT_TRUE(numbered.ends_with("\xc3\xa9 (2).pdf"));
}

// Keys are compared with one another and no digest is written out, so this checks length,
// repeatability and difference but would not notice a change of hash.
TEST(MessageKeyTest, SipHashOfIdAndTerminator) {
  EXPECT_EQ(message_key("a").size(), 16u);
  EXPECT_EQ(message_key("<a@b>"), message_key("<a@b>"));
  EXPECT_NE(message_key("<a@b>"), message_key("<a@c>"));
  // The terminator keeps "" distinct from the digest of the empty stream.
  EXPECT_NE(message_key(""), message_key("\xff"));
}

// The parent must be declared before files, which is built from its path. GoogleTest makes a new
// fixture for each test, so no test finds files left by another.
class TempFilesTest : public ::testing::Test {
 protected:
  vandorelle::testing::TempDir parent;
  TempFiles files{parent.path()};
};

TEST_F(TempFilesTest, AttachmentGoesIntoAPrivateFolderUnderItsCleanName) {
  // The path part of the name must not lead out of the message's folder.
  const auto path = files.write_attachment("<m1@x>", "../../evil.sh", bytes_of("#!/bin/sh\n"));
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(path->filename(), "evil.sh");
  EXPECT_EQ(path->parent_path().filename(), "vandorelle-att-" + message_key("<m1@x>"));
  const fs::path root = path->parent_path().parent_path();
  // The effective user id in the root's name keeps users of one shared temporary directory apart.
  EXPECT_EQ(root, parent.path() / ("vandorelle-" + std::to_string(::geteuid())));
  EXPECT_EQ(mode_of(root), 0700u);
  EXPECT_EQ(mode_of(path->parent_path()), 0700u);
  EXPECT_EQ(mode_of(*path), 0600u);  // never executable
  EXPECT_EQ(read(*path), "#!/bin/sh\n");
}

// The second write finds identical bytes under the name and returns the same path. Both messages
// use the name "a.txt", so it is the folder, derived from the message id, that separates them.
TEST_F(TempFilesTest, SameMessageSamePathOtherMessageOtherFolder) {
  const auto first = files.write_attachment("<m1@x>", "a.txt", bytes_of("one"));
  const auto again = files.write_attachment("<m1@x>", "a.txt", bytes_of("one"));
  const auto other = files.write_attachment("<m2@x>", "a.txt", bytes_of("three"));
  ASSERT_TRUE(first && again && other);
  EXPECT_EQ(*first, *again);
  EXPECT_EQ(read(*again), "one");
  EXPECT_NE(first->parent_path(), other->parent_path());
}

// A copy the user changed in the application it was opened with is theirs:
// opening the attachment again leaves it and opens a numbered copy beside
// it, which is used again while it stays as it came.
TEST_F(TempFilesTest, AnEditedCopyIsKeptAndTheAttachmentOpensBesideIt) {
  // The bytes are the same on each call, so a different path can come just from what has happened
  // to the copies on disk.
  const auto open = [&] { return files.write_attachment("<m@x>", "report.pdf", bytes_of("original")); };
  const fs::path first = open().value();
  std::ofstream(first, std::ios::trunc) << "edited by the user";
  const fs::path second = open().value();
  EXPECT_EQ(second, first.parent_path() / "report (2).pdf");
  EXPECT_EQ(read(first), "edited by the user");
  EXPECT_EQ(read(second), "original");
  EXPECT_EQ(mode_of(second), 0600u);
  // The first copy still differs, but "report (2).pdf" matches the attachment, so it is reused and
  // no third copy appears.
  EXPECT_EQ(open().value(), second);
  // A copy cut short is changed too.
  fs::resize_file(second, 3);
  // Now neither existing copy holds "original", so the search moves on to the next number.
  EXPECT_EQ(open().value(), first.parent_path() / "report (3).pdf");
  EXPECT_EQ(read(second), "ori");
  // Twins sharing an id share the folder, and each opens its own bytes.
  const fs::path twin = files.write_attachment("<m@x>", "report.pdf", bytes_of("the twin's")).value();
  // The three earlier copies hold the edited text, "ori" and "original". None equals the twin's
  // bytes, so it gets number 4.
  EXPECT_EQ(twin, first.parent_path() / "report (4).pdf");
  EXPECT_EQ(read(twin), "the twin's");
}

TEST_F(TempFilesTest, ALinkPlantedAtTheNameIsReplacedNotFollowed) {
  const auto first = files.write_html("<m@x>", "<p>one</p>");
  ASSERT_TRUE(first);
  const fs::path victim = parent.path() / "victim";
  std::ofstream(victim) << "keep";
  fs::remove(*first);
  // The link sits at exactly the path the next write will use. Writing through it would overwrite
  // the victim, which is why its content is checked afterwards.
  fs::create_symlink(victim, *first);
  const auto again = files.write_html("<m@x>", "<p>two</p>");
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(read(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(*again));
  EXPECT_EQ(read(*again), "<p>two</p>");
  EXPECT_EQ(again->filename(), "vandorelle-" + message_key("<m@x>") + ".html");
  EXPECT_EQ(mode_of(*again), 0600u);
}

// Nothing is removed when the files are no longer used (an application may
// still be saving into them); a folder removed meanwhile is made again and
// the same message gets the same path.
TEST_F(TempFilesTest, FilesOutliveTheirOwnerAndAMissingFolderIsMadeAgain) {
  fs::path path;
  {
    // A second object on the same parent as the fixture's files. Both work out the same paths, so
    // what this one writes lies in the folder the other one uses.
    TempFiles first(parent.path());
    path = first.write_attachment("<m@x>", "a.txt", bytes_of("x")).value();
  }
  EXPECT_EQ(read(path), "x");
  fs::remove_all(files.folder());
  // The bytes differ from the first write, yet the plain name is used again because no older copy
  // is left to compare with.
  const auto again = files.write_attachment("<m@x>", "a.txt", bytes_of("y"));
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(*again, path);
  EXPECT_EQ(mode_of(files.folder()), 0700u);
  EXPECT_TRUE(files.write_html("<m@x>", "d"));
}

// In a shared temporary directory someone else may have made the folder
// first, or a link in its place.
TEST_F(TempFilesTest, AFolderOthersCanEnterOrALinkIsRefused) {
  fs::create_directory(files.folder());
  // Set after creation because the umask could strip bits from the mode of a new directory. The
  // result is 0707, open to others.
  fs::permissions(files.folder(), fs::perms::owner_all | fs::perms::others_all);
  EXPECT_EQ(files.write_html("<m@x>", "d").error(), std::errc::permission_denied);
  // Removing a directory that still has entries would throw, so this step also shows that the
  // refused write left nothing behind.
  fs::remove(files.folder());
  vandorelle::testing::TempDir elsewhere;
  fs::create_directory_symlink(elsewhere.path(), files.folder());
  EXPECT_FALSE(files.write_html("<m@x>", "d"));
  // The refusal must come before anything is written through the link.
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(TempFilesTest, UnwritableParentIsAnError) {
  // The root folder is created on demand, but its parent is not: a missing parent is reported to
  // the caller.
  TempFiles nowhere(parent.path() / "missing");
  const auto path = nowhere.write_html("<m@x>", "d");
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), std::errc::no_such_file_or_directory);
}

// The environment is changed for the whole process. The fixture above passes its parent explicitly
// and so does not depend on these variables.
TEST(TempParentTest, RuntimeDirFirstThenTmpdir) {
  vandorelle::testing::TempDir runtime;
  vandorelle::testing::TempDir tmp;
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  EXPECT_EQ(temp_parent(), runtime.path());
  ::setenv("XDG_RUNTIME_DIR", "relative", 1);
  // A relative runtime directory is passed over, and the choice falls to TMPDIR.
  EXPECT_EQ(temp_parent(), tmp.path());
  ::unsetenv("XDG_RUNTIME_DIR");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(temp_parent(), fs::path("/tmp"));
}

// Attachments are named by their index, "file0", "file1" and so on, so a lookup's result shows
// which index it used.
core::model::Message message_with(std::string id, const core::model::Uuid& account, std::size_t attachments) {
  core::model::Message m;
  m.id = std::move(id);
  m.account_id = account;
  for (std::size_t i = 0; i < attachments; ++i) m.attachments.push_back({"file" + std::to_string(i), "text/plain", 1});
  return m;
}

TEST(ResolveAttachmentTest, FindsMessageAttachmentAndAccount) {
  core::model::Account account;
  account.id = core::model::Uuid::parse("6f1c1a3e-3a55-4d5e-9a0e-1d2b3c4d5e6f").value();
  core::model::Conversation conversation;
  // The message without attachments comes first, so the lookup has to go past it to find "m2",
  // whose valid indexes are 0 and 1.
  conversation.messages = {message_with("m1", account.id, 0), message_with("m2", account.id, 2)};
  const std::vector<core::model::Conversation> list{conversation};
  const std::vector<core::model::Account> accounts{account};

  const auto found = resolve_attachment(list, accounts, {"m2"}, 1);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->file_name, "file1");
  EXPECT_EQ(found->message.id, "m2");
  EXPECT_EQ(resolve_attachment(list, accounts, {"gone"}, 0).error(), "That message is no longer available.");
  // Index 2 equals the number of attachments, the first value out of range.
  EXPECT_EQ(resolve_attachment(list, accounts, {"m2"}, 2).error(), "That attachment is no longer available.");
  // The message and the attachment are both found here; the empty account list alone makes the
  // lookup fail.
  EXPECT_EQ(resolve_attachment(list, {}, {"m2"}, 0).error(), "The account for this message is not loaded.");
}

TEST(AttachmentErrorTest, NotDownloadedOrTheProviderText) {
  using core::provider::ProviderError;
  // A message that was not found gets a hint of its own, and the provider's "x" does not appear in
  // it.
  EXPECT_EQ(attachment_error(ProviderError::message_not_found("x")),
            "Attachment not downloaded yet — refresh this account to fetch it.");
  const auto io = ProviderError::io("disk full");
  // The expected text is built with to_string, so the test holds whatever wording the provider
  // error uses.
  EXPECT_EQ(attachment_error(io), "Could not load attachment: " + io.to_string());
}

}  // namespace
}  // namespace vandorelle::app_logic::testing
