/*
 * Checks the reply composer in two stages. composer_data works out a plain Composer value from the
 * state and a conversation, and composer_view turns such a value into a Node tree. The first two
 * tests boot a state and look at the value; the view tests fill a Composer by hand, so they need
 * no state. attachment_name is checked by itself at the end.
 */
#include <gtest/gtest.h>

#include "app/tests/shell/shell.hpp"
#include "app/ui/views/composer.hpp"

namespace vandorelle::ui::chat {
namespace {

using namespace testing;
using Strings = std::vector<std::string>;

// Gives each address the same display name, so a result built from names instead of addresses
// would show "Display".
EmailAddress addr(std::string a) { return {std::move(a), "Display"}; }

core::model::Conversation conversation(std::vector<EmailAddress> participants) {
  core::model::Conversation c;
  c.participants = std::move(participants);
  return c;
}

TEST(Composer, RecipientsFromTheStoredChoice) {
  Booted b;
  // "A@X " is a@x in other case with a trailing space. It adds no third entry to to_options, yet
  // cc keeps it exactly as stored.
  b.state->reply_recipients = {{addr("a@x")}, {addr("b@x"), addr("A@X ")}};
  const auto c = composer_data(*b.state, conversation({addr("a@x"), addr("b@x"), addr(" C@x"), addr("c@x")}));
  EXPECT_EQ(c.to_options, (Strings{"a@x", "b@x"}));
  EXPECT_EQ(c.to_selected, "a@x");
  EXPECT_EQ(c.cc, (Strings{"b@x", "A@X "}));
  // The candidates are participants not yet on the reply. They are not compared with each other,
  // so two spellings of one address both stay.
  EXPECT_EQ(c.cc_candidates, (Strings{" C@x", "c@x"}));
}

TEST(Composer, DefaultRecipientsFollowTheConversation) {
  Booted b;
  auto c = conversation({addr("a@x"), addr("b@x")});
  core::model::Message m;
  m.from = addr("b@x");
  m.cc = {addr("a@x")};  // the other correspondent, as grouped messages name them
  c.messages.push_back(m);
  const auto data = composer_data(*b.state, c);
  // Nothing is stored here, so the message decides: its sender b@x comes first although the
  // participants start with a@x.
  EXPECT_EQ(data.to_options, (Strings{"b@x", "a@x"}));
  EXPECT_EQ(data.to_selected, "b@x");
  EXPECT_EQ(data.cc, (Strings{"a@x"}));
  EXPECT_TRUE(data.cc_candidates.empty());
}

TEST(Composer, RecipientsRowOnlyWhileFocusedOrHoldingText) {
  Composer c;
  c.to_options = {"a@x"};
  c.to_selected = "a@x";
  const Node quiet = composer_view(c);
  EXPECT_EQ(attr(&quiet, "id"), "composer-panel");
  EXPECT_EQ(attr(&quiet, "class"), "panel composer");
  ASSERT_EQ(quiet.children().size(), 1u);  // the input row only
  EXPECT_EQ(text_of(quiet), "📎Send");
  const Node& field = quiet.children()[0].children()[0];
  EXPECT_EQ(attr(&field, "id"), "composer-input");
  EXPECT_EQ(attr(&field, "placeholder"), "Type a reply…");

  // Each pass meets just one of the two conditions, text without focus and then focus without
  // text, so either alone must open the row.
  for (auto [text, focused] : {std::pair{std::string("x"), false}, {std::string(), true}}) {
    c.text = text;
    c.focused = focused;
    const Node open = composer_view(c);
    ASSERT_EQ(open.children().size(), 2u);
    // Every participant is a recipient and there is no Cc: no "Cc:", no "+ Add".
    EXPECT_EQ(text_of(open.children()[0]), "To:a@x");
  }
}

TEST(Composer, ChipsAndPickers) {
  Composer c;
  c.focused = true;
  c.to_options = {"a@x", "b@x"};
  c.to_selected = "a@x";
  c.cc = {"b@x", "c@x"};
  c.cc_candidates = {"d@x"};
  c.attachments = {"report.pdf", "report.pdf"};
  c.sending = true;
  const Node view = composer_view(c);
  const auto options = find_in(view, [](const Node& n) { return n.tag() == "option"; });
  // Two To options, the "+ Add" placeholder and one Cc candidate make four.
  ASSERT_EQ(options.size(), 4u);
  EXPECT_NE(options[0]->attribute("selected"), nullptr);
  EXPECT_EQ(options[1]->attribute("selected"), nullptr);
  EXPECT_EQ(text_of(*options[2]), "+ Add");
  // The placeholder labels the closed picker but cannot be picked itself.
  for (const char* flag : {"selected", "disabled", "hidden"}) EXPECT_NE(options[2]->attribute(flag), nullptr);
  const auto second_cc = find_in(view, has_tag_text("button", "c@x  ✕"));
  ASSERT_EQ(second_cc.size(), 1u);
  // The argument is the position in cc, so c@x, the second entry, carries 1.
  EXPECT_EQ(attr(second_cc[0], "data-arg"), "1");
  const auto chips = find_in(view, has_tag_text("button", "📎 report.pdf  ✕"));
  ASSERT_EQ(chips.size(), 2u);
  // The position in the key keeps two attachments of the same name apart.
  EXPECT_EQ(chips[0]->key(), "0-report.pdf");
  EXPECT_EQ(chips[1]->key(), "1-report.pdf");
  EXPECT_NE(find_in(view, has_tag_text("button", "Send"))[0]->attribute("disabled"), nullptr);
  EXPECT_EQ(find_in(view, has_tag_text("button", "📎"))[0]->attribute("disabled"), nullptr);
}

TEST(Composer, AttachmentNames) {
  // The name is the last path component. An empty one, "..", or one that is not valid UTF-8 (the
  // byte 0xff never occurs in UTF-8) becomes "attachment".
  const std::pair<std::string, std::string> cases[] = {{"/tmp/a/report.pdf", "report.pdf"},
                                                       {"/tmp/a/", "attachment"},
                                                       {"/tmp/..", "attachment"},
                                                       {"/tmp/bad\xff.bin", "attachment"},
                                                       {"plain.txt", "plain.txt"}};
  for (const auto& [path, name] : cases) EXPECT_EQ(attachment_name(path), name) << path;
}

}  // namespace
}  // namespace vandorelle::ui::chat
