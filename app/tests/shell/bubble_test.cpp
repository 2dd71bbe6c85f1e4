/*
 * Message bubbles are tested in two stages: bubble() derives colours, texts and flags from the
 * state and a message, and bubble_view() turns that result into nodes. Most tests set up a booted
 * state, adjust one message and check either the intermediate values or the finished tree. State
 * such as expanded or checked messages is looked up by message id, so it must be in place before
 * bubble() is called.
 */
#include <gtest/gtest.h>

#include "app/tests/shell/shell.hpp"
#include "app/ui/views/bubble.hpp"

namespace vandorelle::ui::chat {
namespace {

using namespace testing;

// The fixed id lets tests put "<m1@x>" into the state's sets without asking the message for it.
core::model::Message incoming(std::string from, std::string body = "Hi") {
  core::model::Message m;
  m.id = "<m1@x>";
  m.from = {std::move(from), std::nullopt};
  m.body_text = std::move(body);
  m.folder = "INBOX";
  m.date = core::DateTime::from_unix(1'700'000'000);
  return m;
}

TEST(Bubble, Colours) {
  struct Case {
    config::Theme theme;
    bool from_me, multi_party;
    std::string address;
    std::string background, foreground, sender_line;  // "" for no sender line
  };
  const auto dark = config::Theme::Dark;
  const auto light = config::Theme::Light;
  // One's own messages look the same in both themes and have no sender line, even with several
  // parties. Incoming ones are grey in a two-party conversation and tinted with the sender's
  // colour otherwise.
  const Case cases[] = {
      {dark, false, false, "x@y", "#3a3a3a", "#eeeeee", "#dddddd"},
      {light, false, false, "x@y", "#d3d6db", "#1a1a1a", "#555555"},
      {dark, true, true, "me@y", "#2e7d32", "#ffffff", ""},
      {light, true, false, "me@y", "#2e7d32", "#ffffff", ""},
      // The empty address takes the first sender colour, #66bb6a. Its line
      // reads at 4.5:1 as it is in the dark theme; in the light one
      // (#3d703f, 4.41:1) it moves a twentieth toward the text.
      {light, false, true, "", "#cae7cc", "#1a1a1a", "#3b6b3d"},
      {dark, false, true, "", "#203b21", "#eeeeee", "#66bb6a"},
      // "ab": #ab47bc, on #36163c 3.26:1 as it is, lifted five twentieths.
      {dark, false, true, "ab", "#36163c", "#eeeeee", "#bb70c8"},
  };
  for (const Case& c : cases) {
    Booted b;
    b.state->config.theme = c.theme;
    auto m = incoming(c.address);
    m.from_me = c.from_me;
    // The qualified name is needed because the variable being declared already hides the function
    // bubble.
    const Bubble bubble = chat::bubble(*b.state, m, c.multi_party);
    SCOPED_TRACE(c.background);
    EXPECT_EQ(bubble.background, c.background);
    EXPECT_EQ(bubble.foreground, c.foreground);
    EXPECT_EQ(bubble.sender ? bubble.sender->second : "", c.sender_line);
  }
}

TEST(Bubble, SenderColourIgnoresCaseAndBlanksAndBadHexReadsAs58) {
  EXPECT_EQ(sender_colour("ab"), "#ab47bc");  // byte sum 195, index 3
  EXPECT_EQ(sender_colour(" AB\t"), "#ab47bc");
  EXPECT_EQ(channels("#66bb6a"), (std::array<float, 3>{102, 187, 106}));
  // Each pair of digits is judged alone: "00" still reads as 0, while one bad digit in "g1" makes
  // the whole pair 58.
  EXPECT_EQ(channels("#zz00g1"), (std::array<float, 3>{58, 0, 58}));
}

TEST(Bubble, CcLine) {
  struct Case {
    std::size_t count;
    bool expanded;
    std::optional<std::string> line, toggle;
  };
  // Folded, the line names two addresses, so three recipients give "+1 more". The last case shows
  // that "show less" follows the expanded flag even when there is nothing to hide.
  const Case cases[] = {{0, false, std::nullopt, std::nullopt},
                        {2, false, "Cc: a0@x, a1@x", std::nullopt},
                        {3, false, "Cc: a0@x, a1@x", "+1 more"},
                        {3, true, "Cc: a0@x, a1@x, a2@x", "show less"},
                        {1, true, "Cc: a0@x", "show less"}};
  for (const Case& c : cases) {
    Booted b;
    auto m = incoming("s@x");
    // Each recipient also has a display name, yet the expected lines show addresses.
    for (std::size_t i = 0; i < c.count; ++i) m.cc.push_back({"a" + std::to_string(i) + "@x", "Name"});
    if (c.expanded) b.state->expanded_recipients.insert(m.id);
    const Bubble bubble = chat::bubble(*b.state, m, false);
    SCOPED_TRACE(c.count);
    EXPECT_EQ(bubble.recipients ? std::optional(bubble.recipients->first) : std::nullopt, c.line);
    EXPECT_EQ(bubble.recipients ? bubble.recipients->second : std::nullopt, c.toggle);
  }
}

TEST(Bubble, LongBodiesFoldAt750Characters) {
  Booted b;
  // Multi-byte characters: the limit counts characters, not bytes.
  std::string exact;
  // In UTF-8 each of these letters takes two bytes, so the string has 750 characters but 1500
  // bytes; a limit on bytes would fold it.
  for (int i = 0; i < 750; ++i) exact += "é";
  EXPECT_FALSE(bubble(*b.state, incoming("s@x", exact), false).is_long);
  // One character past the limit. The folded text keeps the first 750 and puts an ellipsis in
  // place of the rest.
  const auto m = incoming("s@x", exact + "z");
  const Bubble folded = bubble(*b.state, m, false);
  EXPECT_TRUE(folded.is_long);
  const Node view = bubble_view(folded);
  EXPECT_EQ(find_in(view, has_tag_text("span", exact + "…")).size(), 1u);
  EXPECT_EQ(find_in(view, has_tag_text("button", "Show more")).size(), 1u);

  b.state->expanded_bodies.insert(m.id);
  const Node open = bubble_view(bubble(*b.state, m, false));
  EXPECT_FALSE(find_in(open, has_tag_text("span", exact + "z")).empty());
  // The button carries the message id, so that a click tells which body to fold.
  EXPECT_EQ(attr(find_in(open, has_tag_text("button", "Show less")).at(0), "data-arg"), m.id);
}

TEST(Bubble, BodySources) {
  struct Case {
    std::string text;
    std::optional<std::string> html;
    std::string shown;
  };
  // HTML wins when it yields text, then the plain body, and the loading notice appears when
  // neither has any.
  const Case cases[] = {{"plain", std::nullopt, "plain"},
                        {"plain", "<p>rich</p>", "rich"},
                        {"plain", "", "plain"},  // HTML without text: the plain body
                        {"", "<p>only html</p>", "only html"},
                        {"", std::nullopt, "Loading…"}};
  for (const Case& c : cases) {
    Booted b;
    auto m = incoming("s@x", c.text);
    m.body_html = c.html;
    const Bubble bubble = chat::bubble(*b.state, m, false);
    std::string shown;
    for (const auto& s : *bubble.segments) shown += s.text;
    EXPECT_EQ(shown, c.shown) << c.text;
    const bool button = !find_in(bubble_view(bubble), has_tag_text("button", "Display remote content (risk)")).empty();
    // The button depends on whether an HTML part is present, not on its content, so the empty HTML
    // case has it too.
    EXPECT_EQ(button, c.html.has_value()) << c.text;
  }
  // A body that a fetch could not bring says so instead of loading for ever.
  Booted b;
  // The message does have some text, but the notice takes its place once the body key is listed as
  // not fetched.
  auto m = incoming("s@x", "the start of it");
  m.body_deferred = true;
  b.state->bodies_not_fetched.insert(app_logic::state::body_key(m));
  EXPECT_EQ(chat::bubble(*b.state, m, false).segments->at(0).text, chat::kNotFetched);
}

TEST(Bubble, SizeTexts) {
  // Units step by 1024, so 1536 / 1024 gives 1.5 KB. GB is the largest unit: 3 << 50 bytes are 3 *
  // 2^20 = 3145728 GB. The ull suffix keeps the shifts out of int, where they would overflow.
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "0 B"}, {1023, "1023 B"}, {1536, "1.5 KB"}, {1048576, "1.0 MB"}, {5ull << 30, "5.0 GB"}, {3ull << 50, "3145728.0 GB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(size_text(bytes), text);
}

// A link's tooltip shows a host beyond ASCII in its ASCII form, and such a
// link, whatever its text, asks before it opens.
TEST(Bubble, LinksToHostsBeyondAsciiShowTheAsciiFormAndAsk) {
  // The first host begins with a Cyrillic letter (bytes D0 B0) that looks like a Latin a. The
  // third host is plain ASCII, but its text shows a different address, which also leads to the
  // question.
  const struct {
    std::string href, text, title, action;
  } cases[] = {
      {"https://\xd0\xb0pple.com/login", "Sign in to your account", "https://xn--pple-43d.com/login",
       "request-open-link"},
      {"https://example.org/login", "Sign in to your account", "https://example.org/login", "open-link"},
      {"https://evil.example/", "https://example.org/", "https://evil.example/", "request-open-link"},
  };
  for (const auto& c : cases) {
    Booted b;
    auto m = incoming("s@x");
    m.body_html = "<a href=\"" + c.href + "\">" + c.text + "</a>";
    const Node view = bubble_view(bubble(*b.state, m, false));
    const auto link = find_in(view, has_tag_text("a", c.text));
    ASSERT_EQ(link.size(), 1u) << c.href;
    EXPECT_EQ(attr(link[0], "title"), c.title);
    EXPECT_EQ(attr(link[0], "data-on-click"), c.action) << c.href;
    // The click passes on the address as written in the message; the ASCII form is for display in
    // the tooltip.
    EXPECT_EQ(attr(link[0], "data-arg"), c.href);
  }
}

TEST(Bubble, ViewOfAnIncomingUnreadMessage) {
  Booted b({test_account("Work", "w@example.org")});
  b.state->selected_account = 0;
  // Must differ from the default of 85 %, or the width check below could not tell whether the
  // account's setting was used.
  b.state->config.accounts[0].bubble_width_pct = 70;
  b.state->batch_mode = true;
  b.state->checked = {"<m1@x>"};
  auto m = incoming("s@x", "see https://example.org/a now");
  m.subject = "<img src=x onerror=alert(1)>";
  m.attachments = {{"a\"b'.pdf", "application/pdf", 1536}};
  const Node view = bubble_view(bubble(*b.state, m, false));

  EXPECT_EQ(attr(&view, "data-unread-id"), "<m1@x>");
  // row-reverse lays children out from the right, and flex-end is then the left edge. The bubble
  // therefore sits on the left, with the checkbox, the second child, to the left of it.
  EXPECT_EQ(attr(&view, "style"),
            "display: flex; flex-direction: row-reverse; justify-content: flex-end; align-items: center; gap: 6px;");
  const Node& box = view.children().at(0);
  EXPECT_EQ(attr(&box, "class"), "bubble incoming");
  EXPECT_EQ(attr(&box, "style"), "background: #3a3a3a; color: #eeeeee; width: 70%; max-width: none; box-sizing: border-box;");
  EXPECT_EQ(attr(&box, "data-on-contextmenu"), "bubble-menu");
  // The subject must come out as one text that reads like markup, not as an img element.
  EXPECT_EQ(find_in(view, has_tag_text("span", "<img src=x onerror=alert(1)>")).size(), 1u);
  const auto link = find_in(view, has_tag_text("a", "https://example.org/a"));
  ASSERT_EQ(link.size(), 1u);
  // The real address is kept out of href and travels in data-arg, so that opening it goes through
  // the action.
  EXPECT_EQ(attr(link[0], "href"), "#");
  EXPECT_EQ(attr(link[0], "data-on-click"), "open-link");
  EXPECT_EQ(attr(link[0], "data-arg"), "https://example.org/a");
  EXPECT_EQ(attr(link[0], "title"), "https://example.org/a");
  const auto download = find_in(view, has_tag_text("button", "Download"));
  ASSERT_EQ(download.size(), 1u);
  EXPECT_EQ(attr(download[0], "data-arg"), "0:0:0:<m1@x>");
  // text_of joins the texts of nested nodes without separators, hence "OpenDownload" for the two
  // buttons.
  EXPECT_EQ(find_in(view, has_tag_text("span", "📎 a\"b'.pdf (1.5 KB)OpenDownload")).size(), 1u);
  const Node& check = view.children().at(1);
  EXPECT_EQ(check.tag(), "input");
  EXPECT_NE(check.attribute("checked"), nullptr);
}

TEST(Bubble, OwnMessagesHaveNoMenuNoUnreadMarkAndDefaultWidth) {
  Booted b;  // no account selected: 85 %
  auto m = incoming("me@x");
  m.from_me = true;
  // Unread on purpose: an incoming message would get the mark, so its absence comes from from_me.
  m.seen = false;
  const Node view = bubble_view(bubble(*b.state, m, true));
  EXPECT_EQ(view.attribute("data-unread-id"), nullptr);
  const Node& box = view.children().at(0);
  EXPECT_EQ(attr(&box, "class"), "bubble outgoing");
  EXPECT_EQ(box.attribute("data-on-contextmenu"), nullptr);
  EXPECT_NE(attr(&box, "style").find("width: 85%;"), std::string::npos);
  // The element for the sender stays in place with empty text, although the message is shown as
  // multi-party.
  EXPECT_EQ(text_of(box.children().at(0).children().at(0)), "");  // no sender line
  EXPECT_EQ(view.children().size(), 1u);                          // no checkbox outside selection mode
}

}  // namespace
}  // namespace vandorelle::ui::chat
