// The effect runner without a mail server: answers decided before any
// provider is built, the desktop's dialogs, the log export, the HTML view,
// and faults inside an effect.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <fstream>
#include <future>

#include "app-logic/tests/effect_runner_fixture.hpp"

namespace vandorelle::app_logic::effect {
namespace {

namespace fs = std::filesystem;
namespace msg = state::msg;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using Fail = std::unexpected<std::string>;
using Saved = msg::SavedOutcome;
using Text = std::optional<std::string>;

// A wrong type is reported by name, but the expectation does not stop the test, and as<T>() still
// runs. The reference points into the message, so with a temporary from run() it lasts only to the
// end of the full expression; tests that need it longer copy it with `auto`.
template <typename T>
const T& answer(const state::Message& m) {
  EXPECT_TRUE(m.is<T>()) << state::debug_name(m);
  return m.as<T>();
}

// The temporary stream is closed at the end of the statement, so the file is complete before the
// next step reads it. Existing content is replaced.
void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class RunEffect : public testing::RunnerTest {};

// With nothing in the secret store, each effect must still answer, with its own message type, and
// carry the credential text unchanged.
TEST_F(RunEffect, MailEffectsWithoutAStoredPasswordFailBeforeAnyConnection) {
  const std::string none = "No IMAP password stored for this account.";
  EXPECT_EQ(answer<msg::AccountLoaded>(run(Effect::LoadAccount{account, core::sync_progress::make()})).result.error().message,
            none);
  // A password that was never stored is not an expired sign-in, so the flag stays false even
  // though credentials are the cause.
  EXPECT_FALSE(answer<msg::AccountLoaded>(run(Effect::LoadAccount{account, core::sync_progress::make()}))
                   .result.error()
                   .auth_expired);
  EXPECT_EQ(answer<msg::SearchResults>(run(Effect::Search{account, "x", 4})).result, Fail(none));
  EXPECT_EQ(answer<msg::Pruned>(run(Effect::Prune{account})).result, Fail(none));
  EXPECT_EQ(answer<msg::ReplySent>(run(Effect::SendReply{account, {}, {}, {}})).result, Fail(none));
  // The batch answer has its failure in the status text, which must not be the "Moved." handed in
  // with the effect.
  EXPECT_EQ(answer<msg::BatchFinished>(run(Effect::Batch{account, {{}}, "Moved.", {BatchAction::Trash{}}})).status,
            none);
  EXPECT_EQ(answer<msg::AttachmentSaved>(run(Effect::SaveAttachment{{account, {}, "a.pdf", 0}})).result, Saved(Fail(none)));
  // The password is looked up before the save dialog, so the user is not asked to choose a file
  // for a download that cannot start.
  EXPECT_TRUE(desktop->suggested.empty());
  // The folder list never reports its failure.
  auto folders = answer<msg::FoldersLoaded>(run(Effect::LoadFolders{account}));
  // The answer still names its account, so an empty list can be matched to the request it belongs
  // to.
  EXPECT_EQ(folders.account_id, account.id);
  EXPECT_TRUE(folders.names.empty());
}

TEST_F(RunEffect, AnswersDecidedBeforeTheNetwork) {
  // No password is stored here either, so getting this text instead of the missing-password one
  // shows that the window is checked before the credentials.
  account.retention = core::model::RetentionWindow::AllTime;
  EXPECT_EQ(answer<msg::Pruned>(run(Effect::Prune{account})).result,
            Fail("prune requested for an unbounded window"));

  // This text lacks the "sign in again" ending that provider_for uses for the same missing secret.
  EXPECT_EQ(answer<msg::RevokeFinished>(run(Effect::RevokeGoogleAccess{account.id})).result,
            Fail("No OAuth2 sign-in stored for this account."));
  secrets->fail = true;
  EXPECT_EQ(answer<msg::RevokeFinished>(run(Effect::RevokeGoogleAccess{account.id})).result,
            Fail("Could not read the OAuth2 refresh token: credential store error: the keyring is locked"));

  // "one.two" is not a version, so the check ends while parsing it. The manual flag must come back
  // with a failure too, not just with a result.
  auto update = answer<msg::UpdateCheckFinished>(run(Effect::CheckForUpdate{"one.two", true}));
  EXPECT_THAT(update.result.error(), StartsWith("invalid current version: "));
  EXPECT_TRUE(update.manual);

  EXPECT_EQ(answer<msg::SearchDebounced>(run(Effect::DebounceSearch{9})).generation, 9u);
}

// An untouched fake stands for a cancelled dialog, which gives an empty list and no error. The
// picked paths are deliberately out of alphabetical order, so sorting them would fail the
// comparison.
TEST_F(RunEffect, PickedFilesInTheDialogsOrderOrNoneWhenCancelled) {
  EXPECT_TRUE(answer<msg::AttachmentsPicked>(run(Effect::PickAttachments{})).paths.empty());
  desktop->picked = {"/home/u/b.txt", "/home/u/a.txt"};
  EXPECT_EQ(answer<msg::AttachmentsPicked>(run(Effect::PickAttachments{})).paths, desktop->picked);
}

TEST_F(RunEffect, ExportLogsZipsTheLogFolderIntoTheChosenFile) {
  fs::path logs = tmp.path() / "logs";
  fs::create_directories(logs / "nested");
  // No target is set yet, so the dialog counts as cancelled: a success without a text, which is
  // neither a failure nor a report.
  EXPECT_EQ(answer<msg::LogsExported>(run(Effect::ExportLogs{})).result, Saved(Text()));
  ASSERT_EQ(desktop->suggested.size(), 1u);
  EXPECT_THAT(desktop->suggested[0], MatchesRegex(R"(vandorelle-logs-[0-9]{4}-[0-9]{2}-[0-9]{2}\.zip)"));
  EXPECT_EQ(desktop->titles[0], "Export logs");  // not the program's name

  // The target lies inside the log folder, where the archive being written could be taken for a
  // log. The folder holds only the directory "nested" at this point, and that does not count as a
  // log file either.
  desktop->save_to = (logs / "export.zip").string();
  EXPECT_EQ(answer<msg::LogsExported>(run(Effect::ExportLogs{})).result, Saved(Fail("No log files to export.")));
  EXPECT_FALSE(fs::exists(logs / "export.zip"));

  write(logs / "vandorelle.log.2026-12-14", "line one\n");
  write(logs / "crash-7.txt", "boom");
  // Two is the count of the written files alone; "nested" and the archive itself are left out.
  EXPECT_EQ(answer<msg::LogsExported>(run(Effect::ExportLogs{})).result, Saved(Text("Exported 2 log file(s).")));
  int error = 0;
  zip_t* archive = zip_open((logs / "export.zip").c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(zip_get_num_entries(archive, 0), 2);
  // The lookup gives an index, or -1 when the name is absent. Entries are stored under the bare
  // file name, without the folder.
  EXPECT_GE(zip_name_locate(archive, "crash-7.txt", 0), 0);
  EXPECT_GE(zip_name_locate(archive, "vandorelle.log.2026-12-14", 0), 0);
  zip_close(archive);
}

TEST_F(RunEffect, HtmlViewOpensTheSanitisedDocumentInTheBrowser) {
  auto opened = answer<msg::HtmlViewOpened>(
      run(Effect::OpenHtmlView{{}, "<m1@x>", "<p>Hello</p><script>alert(1)</script>"}));
  EXPECT_EQ(opened.error, std::nullopt);
  ASSERT_EQ(desktop->browsed.size(), 1u);
  std::ifstream file(desktop->browsed[0]);
  // The whole file handed to the browser is read, so "alert" is looked for everywhere in it and
  // not only where the script stood.
  std::string document((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(document.find("Hello"), std::string::npos);
  EXPECT_EQ(document.find("alert"), std::string::npos);

  desktop->browser_error = "no browser";
  EXPECT_EQ(answer<msg::HtmlViewOpened>(run(Effect::OpenHtmlView{{}, "<m1@x>", "<p>x</p>"})).error,
            "Could not open browser: no browser");
}

TEST_F(RunEffect, AFaultInsideAnEffectIsAnsweredWithItsFailureText) {
  desktop->throws = true;
  auto html = answer<msg::HtmlViewOpened>(run(Effect::OpenHtmlView{{}, "<m@x>", "<p>x</p>"}));
  ASSERT_TRUE(html.error);
  // The task number differs from run to run, so it is matched by pattern; the label and the quoted
  // message are fixed.
  EXPECT_THAT(*html.error, MatchesRegex(R"(html view task panicked: task [0-9]+ panicked with message "desktop fault")"));

  // Here the label is the effect's own name, while the HTML view uses the separate label "html
  // view".
  auto exported = answer<msg::LogsExported>(run(Effect::ExportLogs{}));
  EXPECT_THAT(exported.result.error(), MatchesRegex("ExportLogs task panicked: task [0-9]+ panicked with message .*"));

  // Shared with the detached worker, which may still be returning from the
  // post when the test ends.
  auto first = std::make_shared<std::promise<state::Message>>();
  // Counts the answers. Only the first may fulfil the promise, since a second set_value would
  // throw inside the worker.
  auto posts = std::make_shared<std::atomic<int>>(0);
  auto answered = first->get_future();
  spawn_effect(Effect::PickAttachments{}, services, [first, posts](state::Message m) {
    if ((*posts)++ == 0) first->set_value(std::move(m));
  });
  // The dialog's fault gives the same answer as a cancelled dialog, an empty list.
  EXPECT_TRUE(answer<msg::AttachmentsPicked>(answered.get()).paths.empty());
  // The count is raised before the promise is set, so it has reached at least 1 once get()
  // returns.
  EXPECT_EQ(posts->load(), 1);
}

}  // namespace
}  // namespace vandorelle::app_logic::effect
