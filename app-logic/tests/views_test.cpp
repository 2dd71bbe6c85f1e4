// Folder names, the visible lists and their caches, folder operations.

#include <gtest/gtest.h>

#include <functional>

#include "app-logic/state/unified.hpp"
#include "app-logic/state/unified_copies.hpp"
#include "app-logic/tests/support/mailbox.hpp"

namespace vandorelle::app_logic::testing {
namespace {

using state::Effect;
using state::Message;
using Names = std::vector<std::string>;

// Feeds made-up mail and folder listings into a booted state with two accounts, then reads the
// folder names, counts and visible lists it derives from them. Mail goes into a `Mailbox`, is sent
// as one loaded message, and can then be viewed per folder or as the unified "Chats" list. Work
// meant for a worker comes back as effects; the tests run the regrouping themselves and choose
// when its answer is delivered. The later tests drive folder operations from request through
// confirmation to the finished message.
const std::string kFriend = "friend@gmail.com";
const std::string kShop = "orders@acme-shop.com";

struct ViewsTest : ::testing::Test {
  // `b` must be declared before `box`: members are built in declaration order, and `account()`
  // reads the accounts held by `b`.
  ViewsTest() : b({test_account("One", "one@example.org"), test_account("Two", "two@example.org")}), box(account()) {}
  const core::model::Account& account(std::size_t i = 0) const { return b.state->config.accounts[i]; }
  // The empty last argument means the all-mail folders are unknown, which leaves the known ones as
  // they were. An empty list would instead say that there are none.
  void folders(Names names) { b.send(Message::FoldersLoaded{account().id, std::move(names), {}}); }

  Booted b;
  Mailbox box;
};

// "Chats" leads, then any spelling of the inbox, then the rest by byte value. So "Zeta" comes
// before "archive", as capitals sort lower, while "inbox" still comes before "Notes".
TEST_F(ViewsTest, FolderNamesPutInboxFirstThenByteOrder) {
  struct Case {
    Names server;
    Names conversation_folders;
    Names expected;
    Names moves;
    Names all_mail = {};
    Names other_account_all_mail = {};
  };
  const Case cases[] = {
      {{"Sent", "INBOX", "archive", "Zeta"}, {"INBOX"}, {"Chats", "INBOX", "Sent", "Zeta", "archive"},
       {"INBOX", "Sent", "Zeta", "archive"}},
      {{"inbox", "Notes", "INBOX"}, {}, {"Chats", "INBOX", "inbox", "Notes"}, {"INBOX", "inbox", "Notes"}},
      // Folders known only from conversations count too, once.
      {{}, {"Projects", "INBOX", "Projects"}, {"Chats", "INBOX", "Projects"}, {"INBOX", "Projects"}},
      {{}, {}, {"Chats"}, {}},
      // An all-mail folder is listed but is no place to move to; another
      // account's all-mail folder of the same name does not count.
      {{"INBOX", "Virtual/All", "Work"}, {"Virtual/All"}, {"Chats", "INBOX", "Virtual/All", "Work"}, {"INBOX", "Work"},
       {"Virtual/All"}},
      {{"INBOX", "Archive", "Sent"}, {}, {"Chats", "INBOX", "Archive", "Sent"}, {"INBOX", "Archive", "Sent"}, {},
       {"Archive"}},
  };
  for (const auto& c : cases) {
    // Each case loads a fresh mailbox in place of the last one; otherwise folders known only from
    // earlier mail would show up in the case that expects nothing but "Chats".
    Mailbox mailbox(account());
    for (std::size_t i = 0; i < c.conversation_folders.size(); ++i) {
      mailbox.add("m" + std::to_string(i), kFriend, c.conversation_folders[i]);
    }
    b.send(mailbox.loaded());
    b.send(Message::FoldersLoaded{account().id, c.server, c.all_mail});
    // The second account is never selected here. Its listing is sent last, so a mix-up of the
    // accounts' all-mail folders would show in the move destinations.
    b.send(Message::FoldersLoaded{account(1).id, c.server, c.other_account_all_mail});
    EXPECT_EQ(b.state->folder_names(), c.expected);
    EXPECT_EQ(b.state->move_destinations(), c.moves);
  }
}

TEST_F(ViewsTest, NoAccountMeansNoFoldersAndAnEmptyList) {
  b.state->selected_account.reset();
  EXPECT_TRUE(b.state->folder_names().empty());
  EXPECT_FALSE(b.state->active_folder());
  EXPECT_TRUE(b.state->folder_summary().empty());
  // Without an account the result can still be dereferenced: it is an empty list, not a null one.
  EXPECT_TRUE(b.state->visible_conversations()->empty());
}

TEST_F(ViewsTest, ChosenFolderThatDisappearedFallsBackToChats) {
  folders({"INBOX", "Old"});
  b.send(Message::SelectFolder{"Old"});
  EXPECT_EQ(b.state->active_folder(), "Old");
  // The choice itself is not sent again; the new listing alone makes the chosen folder invalid.
  folders({"INBOX"});
  EXPECT_EQ(b.state->active_folder(), "Chats");
  // Letter case counts: "inbox" is not the server's "INBOX".
  b.send(Message::SelectFolder{"inbox"});
  EXPECT_EQ(b.state->active_folder(), "Chats");
}

TEST_F(ViewsTest, FolderSummaryCountsConversations) {
  folders({"INBOX", "Sent", "Archive"});
  using Summary = std::vector<std::pair<std::string, std::size_t>>;
  // Listed folders without mail count 0. "Trash" is not in the listing and appears further down
  // only once a message lies in it.
  EXPECT_EQ(b.state->folder_summary(), (Summary{{"Chats", 0}, {"INBOX", 0}, {"Archive", 0}, {"Sent", 0}}));
  // Three messages of one sender are one conversation, so INBOX counts 2 with the shop's mail, not
  // 4. The folder counts add up to more than "Chats" because the friend is counted in both INBOX
  // and Archive.
  box.add_thread("a", kFriend, 3);
  box.add("b", kShop);
  box.add("c", kFriend, "Archive");
  box.add("t", "binned@yahoo.com", "Trash");
  b.send(box.loaded());
  // Unified: the friend's INBOX and Archive mail is one chat; trash is left out.
  EXPECT_EQ(b.state->folder_summary(),
            (Summary{{"Chats", 2}, {"INBOX", 2}, {"Archive", 1}, {"Sent", 0}, {"Trash", 1}}));
}

TEST_F(ViewsTest, VisibleListPerFolderAndUnified) {
  box.add("i1", kFriend);
  box.add("a1", kFriend, "Archive");
  box.add("s1", kShop);
  box.add("t1", kShop, "Trash");
  b.send(box.loaded());

  auto unified = b.state->visible_conversations();
  ASSERT_EQ(unified->size(), 2u);
  EXPECT_EQ(ids_of((*unified)[0].messages), (Names{"s1"}));  // newest first, no trash
  // Conversations run newest first, but the messages inside one run oldest first.
  EXPECT_EQ(ids_of((*unified)[1].messages), (Names{"i1", "a1"}));

  b.send(Message::SelectFolder{"INBOX"});
  auto inbox = b.state->visible_conversations();
  ASSERT_EQ(inbox->size(), 2u);
  // A folder view carries its folder's name as scope.
  EXPECT_EQ((*inbox)[0].scope, "INBOX");
  b.send(Message::SelectFolder{"Trash"});
  EXPECT_EQ(ids_of(b.state->visible_conversations()->front().messages), (Names{"t1"}));
}

// A server's all-mail folder repeats the messages of the other folders.
// "Chats" shows each message once, the copy outside that folder where there
// is one; the folder's own list keeps its copies.
TEST_F(ViewsTest, AllMailCopiesShowOnceInChats) {
  box.add_thread("i", kFriend, 2);
  for (std::size_t i = 0; i < 2; ++i) {
    // Copied by value before the push, which may move the vector's elements and leave a reference
    // dangling.
    auto copy = box.messages[i];
    copy.folder = "All";
    box.messages.push_back(copy);
  }
  box.add("a1", kFriend, "All");  // only there, and newest: its folder's copies come first
  b.send(box.loaded());
  // Writes each message as id and folder, since the copies share an id and only the folder tells
  // which one was kept.
  auto chats = [&] {
    Names shown;
    for (const auto& c : *b.state->unified_conversations_cached(account().id)) {
      for (const auto& m : c.messages) shown.push_back(m.id + "@" + m.folder);
    }
    return shown;
  };
  // Before the listing names the folder's role, each id still shows once.
  EXPECT_EQ(chats().size(), 3u);
  // The listing gives "All" its role, which changes which copies count. `regrouped` turns the
  // resulting effects into the answer message, and nothing changes on screen until that is sent.
  auto regroup = regrouped(b.send(Message::FoldersLoaded{account().id, {"INBOX"}, Names{"All"}}));
  ASSERT_TRUE(regroup);
  b.send(std::move(*regroup));
  // Five stored messages become three: i0 and i1 keep their INBOX copies, and a1 stays in "All"
  // because it has no other copy.
  EXPECT_EQ(chats(), (Names{"i0@INBOX", "i1@INBOX", "a1@All"}));
  b.send(Message::SelectFolder{"All"});
  EXPECT_EQ(ids_of(b.state->visible_conversations()->front().messages), (Names{"i0", "i1", "a1"}));
}

// A listing that changes the all-mail folders has the unified list grouped
// again on a worker. The old list stays shown until the answer comes, and
// only the answer to the latest request, asked after the last change of the
// mail, is taken; an outdated one is asked for again. A title changed
// meanwhile is put on the answer, which is taken.
TEST_F(ViewsTest, UnifiedListsAreRegroupedOnAWorkerAndStaleAnswersDropped) {
  box.add_thread("i", kFriend, 2);
  auto copy = box.messages[1];
  copy.folder = "All";
  box.messages.push_back(copy);
  b.send(box.loaded());
  // Returns the worker's answer without delivering it, so that a test can send answers late or out
  // of order.
  const auto listing = [&](Names all) {
    auto answer = regrouped(b.send(Message::FoldersLoaded{account().id, {"INBOX"}, std::move(all)}));
    EXPECT_TRUE(answer);
    // The tick only gives the lambda something to return after the failed expectation above.
    return answer.value_or(Message::Tick{});
  };
  const auto chats = [&] {
    Names shown;
    for (const auto& c : *b.state->visible_conversations()) {
      for (const auto& m : c.messages) shown.push_back(m.id + "@" + m.folder);
    }
    return shown;
  };
  const Names inbox_copies{"i0@INBOX", "i1@INBOX"};
  // With INBOX named as the all-mail folder, i1 is taken from "All", while i0 has no copy
  // elsewhere and stays.
  const Names all_mail_copy{"i0@INBOX", "i1@All"};

  // Holds the list itself, so the comparisons below show that the very same list is still in use
  // and not just an equal one.
  const auto before = b.state->visible_conversations();
  auto superseded = listing({"All"});
  auto latest = listing({"INBOX"});
  EXPECT_EQ(b.state->visible_conversations(), before);
  // Answers the first listing although a second one has been made since, so it must leave the list
  // alone.
  b.send(std::move(superseded));
  EXPECT_EQ(b.state->visible_conversations(), before);
  b.send(std::move(latest));
  EXPECT_EQ(chats(), all_mail_copy);

  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    std::function<bool(const core::model::Conversation&)> shown;
    bool asked_again;
  };
  // Marking a message as seen changes the mail the answer was computed from, so the work is asked
  // for again. A title can be laid over the finished answer, so that one is taken.
  const Case cases[] = {
      {"a seen change", [&] { b.send(Message::MarkViewed{"i0"}); },
       [](const core::model::Conversation& c) { return c.messages[0].seen; }, true},
      {"a title change",
       [&] {
         b.send(Message::BeginRenameConversation{0});
         b.send(Message::RenameConversationInput{"Pal"});
         b.send(Message::ConfirmRenameConversation{});
       },
       [](const core::model::Conversation& c) { return c.label() == "Pal"; }, false},
  };
  for (const auto& c : cases) {
    // Aims for the grouping not shown now, so that taking the answer is visible. The first case
    // goes from the "All" copy to the INBOX copies, the second goes back.
    const auto expected = chats() == inbox_copies ? all_mail_copy : inbox_copies;
    auto outdated = listing(expected == inbox_copies ? Names{"All"} : Names{"INBOX"});
    c.meanwhile();
    const auto shown = b.state->visible_conversations();
    // The change shows in the old list at once, before any regrouping.
    EXPECT_TRUE(c.shown(shown->front())) << c.what;
    auto again = regrouped(b.send(std::move(outdated)));
    ASSERT_EQ(again.has_value(), c.asked_again) << c.what;
    if (again) {
      // The outdated answer has been sent by now, yet the list shown is still the old one until
      // the second answer arrives.
      EXPECT_EQ(b.state->visible_conversations(), shown) << c.what;
      b.send(std::move(*again));
    }
    EXPECT_EQ(chats(), expected) << c.what;
    // The change must also be in the regrouped list, or the late answer would have undone it.
    EXPECT_TRUE(c.shown(b.state->visible_conversations()->front())) << c.what;
  }
}

// A load grouped with other all-mail folders than the last listing named is
// grouped again on a worker. When it is the first list of the account, it is
// shown meanwhile: "Chats" is never empty while mail is there.
TEST_F(ViewsTest, AFirstLoadGroupedApartIsShownUntilItsRegroupingComes) {
  box.add_thread("i", kFriend, 2);
  auto copy = box.messages[1];
  copy.folder = "All";
  box.messages.push_back(copy);
  // No mail is loaded yet, so this listing has nothing to regroup; it only sets what the later
  // load is compared with.
  EXPECT_FALSE(regrouped(b.send(Message::FoldersLoaded{account().id, {"INBOX", "All"}, Names{"All"}})));
  const auto per_folder = box.per_folder();
  // Grouped as if there were no all-mail folder, which disagrees with the listing that named
  // "All".
  auto apart = state::group_unified(per_folder, account(), {});
  const auto chats = [&] {
    Names shown;
    for (const auto& c : *b.state->visible_conversations()) {
      for (const auto& m : c.messages) shown.push_back(m.id + "@" + m.folder);
    }
    return shown;
  };

  // The last field tells which all-mail folders the load was grouped with. It is empty here and
  // the listing said "All", hence the regrouping.
  auto regroup = regrouped(
      b.send(Message::CachedAccountLoaded{account().id, per_folder, std::move(apart), Names{}}));
  ASSERT_TRUE(regroup);
  // Three messages are stored, but even the provisional grouping shows each id once.
  EXPECT_EQ(chats().size(), 2u);
  b.send(std::move(*regroup));
  EXPECT_EQ(chats(), (Names{"i0@INBOX", "i1@INBOX"}));
}

// The all-mail folders of the last listing are kept with the configuration,
// so that the cached mail shown at the next start is grouped once, as the
// listing will want it. A failed listing leaves them as they were.
TEST_F(ViewsTest, TheCachedLoadAtStartGroupsWithTheLastListedAllMailFolders) {
  box.add_thread("i", kFriend, 2);
  auto copy = box.messages[1];
  copy.folder = "All";
  box.messages.push_back(copy);
  // Boots a second state from the same store, secrets and outside world, as a restart would. What
  // it knows of the listings can only have come through the saved configuration.
  const auto restart = [&] { return state::Vandorelle::boot_with(b.store(), b.secrets, b.outside); };
  const auto kept = [&] {
    auto booted = restart();
    for (const auto& e : booted.second) {
      if (e.is<Effect::LoadCachedAccount>() && e.as<Effect::LoadCachedAccount>().account.id == account().id) {
        return e.as<Effect::LoadCachedAccount>().all_mail_folders;
      }
    }
    // A value no case expects, so that a missing effect is not mistaken for an empty list of
    // folders.
    return Names{"(no cached load)"};
  };
  struct Case {
    const char* what;
    std::optional<Names> listed;
    Names kept;
  };
  // The order matters, as each case builds on what the one before left: the failed listing must
  // find "All" kept, the empty one clears it, and the last puts it back for the restart below.
  const Case cases[] = {
      {"listed", Names{"All"}, {"All"}},
      {"listing failed", std::nullopt, {"All"}},
      {"none listed", Names{}, {}},
      {"listed again", Names{"All"}, {"All"}},
  };
  for (const auto& c : cases) {
    b.send(Message::FoldersLoaded{account().id, {"INBOX"}, c.listed});
    EXPECT_EQ(kept(), c.kept) << c.what;
  }

  auto [next, effects] = restart();
  const auto per_folder = box.per_folder();
  const Names all_mail{"All"};
  // Plays the worker for the new state and groups with the same all-mail folders that the saved
  // configuration holds.
  next.update(Message::CachedAccountLoaded{account().id, per_folder,
                                           state::group_unified(per_folder, account(), all_mail), all_mail});
  // The listing agrees with the grouping already loaded, so no second grouping is asked for.
  EXPECT_TRUE(next.update(Message::FoldersLoaded{account().id, {"INBOX"}, all_mail}).empty());
  Names shown;
  for (const auto& conversation : *next.unified_conversations_cached(account().id)) {
    for (const auto& m : conversation.messages) shown.push_back(m.id + "@" + m.folder);
  }
  EXPECT_EQ(shown, (Names{"i0@INBOX", "i1@INBOX"}));
}

// For each id one folder wins: an ordinary one before all-mail, all-mail before trash, and the
// first in order among equals. Every copy in the winning folder is kept, so twins in INBOX both
// stay while the copy in "All" goes.
TEST(UnifiedCopies, KeepsTheCopiesOfOneFolderOutsideTrashAndAllMail) {
  struct Copy {
    std::string id, folder;
  };
  struct Case {
    const char* what;
    std::vector<Copy> copies;
    // Parallel to `copies`: one flag for each message, in the same order.
    std::vector<bool> keep;
  };
  const Case cases[] = {
      {"all-mail copy first", {{"x", "All"}, {"x", "INBOX"}}, {false, true}},
      {"trashed copy first", {{"x", "Trash"}, {"x", "INBOX"}}, {false, true}},
      {"all-mail beats trash", {{"x", "Trash"}, {"x", "All"}}, {false, true}},
      {"two ordinary folders: the first", {{"x", "INBOX"}, {"x", "Work"}, {"x", "All"}}, {true, false, false}},
      {"ids apart", {{"x", "All"}, {"y", "All"}}, {true, true}},
      {"twins in one folder both stay", {{"x", "All"}, {"x", "INBOX"}, {"x", "INBOX"}}, {false, true, true}},
  };
  const std::vector<std::string> all_mail{"All"};
  for (const auto& c : cases) {
    std::vector<core::model::Message> messages;
    for (const auto& copy : c.copies) {
      auto& m = messages.emplace_back();
      m.id = copy.id;
      m.folder = copy.folder;
      // Trash is marked on the message itself, whereas all-mail folders are known only from the
      // list passed in.
      m.is_trashed = copy.folder == "Trash";
    }
    EXPECT_EQ(state::copies_to_keep(messages, all_mail), c.keep) << c.what;
  }
}

TEST_F(ViewsTest, ListsAreSharedUntilSomethingChanges) {
  box.add("i1", kFriend);
  b.send(box.loaded());
  // Equality here means the same list object, not equal contents; the last check of this test
  // relies on that, since the rebuilt INBOX view still holds just i1.
  auto first = b.state->visible_conversations();
  EXPECT_EQ(b.state->visible_conversations(), first);
  EXPECT_EQ(b.state->unified_conversations_cached(account().id), b.state->unified_conversations_cached(account().id));
  b.send(Message::SelectFolder{"INBOX"});
  auto inbox = b.state->visible_conversations();
  EXPECT_EQ(b.state->visible_conversations(), inbox);
  b.send(Message::SelectFolder{"Chats"});
  // Looking at another folder in between does not throw the unified list away.
  EXPECT_EQ(b.state->visible_conversations(), first);

  // Folder names group no message: the unified list stays, the folder
  // views are made again.
  folders({"INBOX", "New"});
  auto after = b.state->visible_conversations();
  EXPECT_EQ(after, first);
  EXPECT_EQ(ids_of(after->front().messages), (Names{"i1"}));
  b.send(Message::SelectFolder{"INBOX"});
  EXPECT_NE(b.state->visible_conversations(), inbox);
}

TEST_F(ViewsTest, CustomTitlesAreAppliedWhenTheListIsComputed) {
  box.add("i1", kFriend);
  box.add("s1", kShop);
  b.send(box.loaded());
  // Rows are looked up by message id, as the position of a conversation depends on the list being
  // shown.
  const auto row = row_with(*b.state, "i1");
  b.send(Message::BeginRenameConversation{row});
  // The title is trimmed, so "  Best friend " is stored as "Best friend".
  b.send(Message::RenameConversationInput{"  Best friend "});
  b.send(Message::ConfirmRenameConversation{});
  for (const auto* folder : {"Chats", "INBOX"}) {
    b.send(Message::SelectFolder{folder});
    auto visible = b.state->visible_conversations();
    // Refers into `visible`, which has to stay in scope while the reference is used.
    const auto& renamed = (*visible)[row_with(*b.state, "i1")];
    EXPECT_EQ(renamed.label(), "Best friend") << folder;
    EXPECT_FALSE((*visible)[row_with(*b.state, "s1")].custom_title) << folder;
  }
  // Removing the title takes it off again: no stale title stays behind.
  b.send(Message::BeginRenameConversation{row_with(*b.state, "i1")});
  // An empty title is accepted and means removal, unlike an empty folder name, which is refused.
  b.send(Message::RenameConversationInput{""});
  b.send(Message::ConfirmRenameConversation{});
  EXPECT_FALSE((*b.state->visible_conversations())[row_with(*b.state, "i1")].custom_title);
}

TEST_F(ViewsTest, CreateFolderChecksTheName) {
  struct Case {
    std::string input;
    std::string status;  // empty: the folder is created under `created`
    std::string created;
  };
  // Names are trimmed and compared without regard to case, but as a whole: " chats " is refused,
  // while "Inboxes" passes although it begins like the inbox.
  const Case cases[] = {
      {"Inbox", "INBOX is protected and cannot be changed.", ""},
      {" chats ", "\"Chats\" is not a real folder.", ""},
      {"CHATS", "\"Chats\" is not a real folder.", ""},
      {"   ", "Folder name cannot be empty.", ""},
      {"  Projects 2026 ", "", "Projects 2026"},
      {"Inboxes", "", "Inboxes"},
  };
  for (const auto& c : cases) {
    // A successful request writes no status, so the refusal of the case before would otherwise
    // still be there.
    b.state->status.clear();
    b.send(Message::NewFolderNameInput{c.input});
    auto effects = b.send(Message::CreateFolder{});
    EXPECT_EQ(b.state->status, c.status) << c.input;
    if (c.created.empty()) {
      EXPECT_TRUE(effects.empty()) << c.input;
      continue;
    }
    ASSERT_EQ(effect_names(effects), (Names{"Folder"}));
    const auto& folder = effects[0].as<Effect::Folder>();
    EXPECT_EQ(folder.account.id, account().id);
    // Also checks the kind of operation, as std::get throws when the variant holds another one.
    EXPECT_EQ(std::get<effect::FolderOp::Create>(folder.op.value).name, c.created);
    EXPECT_EQ(b.state->new_folder_name, c.input);  // kept until it succeeds
  }
  b.state->selected_account.reset();
  EXPECT_TRUE(b.send(Message::CreateFolder{}).empty());
}

TEST_F(ViewsTest, RenameFolderRefusesReservedNamesAndKeepsTheRenameOpen) {
  struct Case {
    std::string from, to, status;
  };
  // The source is checked before the target: renaming INBOX to nothing reports the protected
  // folder, not the empty name.
  const Case refused[] = {
      {"INBOX", "", "INBOX is protected and cannot be changed."},  // before the new name is looked at
      {"Chats", "Other", "\"Chats\" is not a real folder."},
      {"Work", " \t", "Folder name cannot be empty."},
      {"Work", "inbox", "INBOX is protected and cannot be changed."},
  };
  for (const auto& c : refused) {
    // Beginning again replaces the rename that the refused case before left open.
    b.send(Message::BeginRenameFolder{c.from});
    b.send(Message::RenameFolderInput{c.to});
    EXPECT_TRUE(b.send(Message::ConfirmRenameFolder{}).empty());
    EXPECT_EQ(b.state->status, c.status);
  }
  b.send(Message::BeginRenameFolder{"Work"});
  b.send(Message::RenameFolderInput{" Jobs "});
  auto effects = b.send(Message::ConfirmRenameFolder{});
  ASSERT_EQ(effect_names(effects), (Names{"Folder"}));
  const auto& rename = std::get<effect::FolderOp::Rename>(effects[0].as<Effect::Folder>().op.value);
  EXPECT_EQ(rename.from, "Work");
  EXPECT_EQ(rename.to, "Jobs");
  // The effect carries the trimmed "Jobs", but the open rename keeps the text as typed, so the
  // user can go on editing it if the server refuses.
  EXPECT_EQ(b.state->folder_rename, std::make_pair(std::string("Work"), std::string(" Jobs ")));

  b.send(Message::FolderOpFinished{account().id, std::unexpected("name taken")});
  EXPECT_EQ(b.state->status, "Folder operation failed: name taken");
  EXPECT_TRUE(b.state->folder_rename);
  b.send(Message::CancelRenameFolder{});
  EXPECT_FALSE(b.state->folder_rename);
}

TEST_F(ViewsTest, DeleteFolderAsksForConfirmation) {
  b.send(Message::RequestDeleteFolder{"INBOX"});
  EXPECT_EQ(b.state->status, "INBOX is protected and cannot be changed.");
  // A refused folder never becomes pending, so a later confirmation could not delete it.
  EXPECT_FALSE(b.state->pending_folder_delete);

  b.send(Message::RequestDeleteFolder{"Old"});
  EXPECT_EQ(b.state->pending_folder_delete, "Old");
  EXPECT_EQ(b.state->status, "Click Confirm to delete this folder.");
  b.send(Message::CancelDeleteFolder{});
  EXPECT_FALSE(b.state->pending_folder_delete);
  // Cancelling also takes away the prompt to confirm.
  EXPECT_EQ(b.state->status, "");

  b.send(Message::RequestDeleteFolder{"Old"});
  auto effects = b.send(Message::ConfirmDeleteFolder{});
  ASSERT_EQ(effect_names(effects), (Names{"Folder"}));
  EXPECT_EQ(std::get<effect::FolderOp::Delete>(effects[0].as<Effect::Folder>().op.value).name, "Old");
  // The request is used up when it is confirmed, not when the server answers. A second
  // confirmation therefore deletes nothing, whereas a rename stays open until it succeeds.
  EXPECT_FALSE(b.state->pending_folder_delete);
  EXPECT_TRUE(b.send(Message::ConfirmDeleteFolder{}).empty());
}

TEST_F(ViewsTest, SuccessEndsTheOperationAndReloadsThenListsFolders) {
  // Leaves both a typed folder name and a rename open, to show that one success clears them both.
  b.send(Message::NewFolderNameInput{"New"});
  b.send(Message::BeginRenameFolder{"Work"});
  auto effects = b.send(Message::FolderOpFinished{account().id, {}});
  EXPECT_EQ(effect_names(effects), (Names{"LoadAccount", "LoadFolders"}));
  // A reload after a folder operation is no part of a refresh.
  EXPECT_NE(effects[0].as<Effect::LoadAccount>().progress, b.state->progress);
  EXPECT_EQ(b.state->status, "Folder updated.");
  EXPECT_EQ(b.state->new_folder_name, "");
  EXPECT_FALSE(b.state->folder_rename);
  // A result for an account that does not exist, such as this fresh id, starts no reload.
  EXPECT_TRUE(b.send(Message::FolderOpFinished{core::Uuid::new_v4(), {}}).empty());
}

// A confirmation acts only on the account the operation was asked for, also
// when the selection moved without a SelectAccount (an account removed
// before it shifts the indices).
TEST_F(ViewsTest, PendingFolderOperationsBelongToTheirAccount) {
  // The first round switches with a message, the second writes the index directly, so no message
  // handler gets a chance to drop what is pending and the confirmation has to notice the change
  // itself.
  for (const bool by_message : {true, false}) {
    // The round before ended on the second account, so the first must be selected again before
    // anything is asked.
    b.send(Message::SelectAccount{0});
    b.send(Message::BeginRenameFolder{"Work"});
    b.send(Message::RenameFolderInput{"Jobs"});
    b.send(Message::RequestDeleteFolder{"Old"});
    if (by_message) {
      b.send(Message::SelectAccount{1});
    } else {
      b.state->selected_account = 1;
    }
    EXPECT_TRUE(b.send(Message::ConfirmRenameFolder{}).empty());
    EXPECT_TRUE(b.send(Message::ConfirmDeleteFolder{}).empty());
    // The mismatched confirmation also drops the request, so going back to the first account
    // cannot revive it.
    EXPECT_FALSE(b.state->folder_rename);
    EXPECT_FALSE(b.state->pending_folder_delete);
  }
  // The operation asked on the second account goes to the second account.
  b.send(Message::RequestDeleteFolder{"Old"});
  // Both rounds end with the second account selected, so this request and its confirmation agree.
  auto effects = b.send(Message::ConfirmDeleteFolder{});
  ASSERT_EQ(effect_names(effects), (Names{"Folder"}));
  EXPECT_EQ(effects[0].as<Effect::Folder>().account.id, account(1).id);
}

TEST_F(ViewsTest, SearchResultsAreTheListWhateverTheFolder) {
  box.add("i1", kFriend);
  box.add("s1", kShop);
  b.send(box.loaded());
  b.send(Message::SelectFolder{"INBOX"});
  b.send(Message::SearchChanged{"hello", {}});
  // The generation is read after the search text was sent, so these results count as the answer to
  // the current search.
  b.send(Message::SearchResults{std::vector<std::string>{"s1"}, account().id, b.state->search_generation});
  auto visible = b.state->visible_conversations();
  ASSERT_EQ(visible->size(), 1u);
  // INBOX is still the selected folder, yet the result has the unified scope.
  EXPECT_EQ(visible->front().scope, "Chats");
  // Asking again returns the same list, so search results are not rebuilt on each call.
  EXPECT_EQ(b.state->visible_conversations(), visible);
}

}  // namespace
}  // namespace vandorelle::app_logic::testing
