/*
 * These tests build small trees through chained calls and read the tag, attributes and children
 * back, so a refused name shows as a missing or replaced value, not as an error. The Html test
 * goes one step further and compares serialised markup with the expected string, character for
 * character. No state passes from one test to the next.
 */
#include "app/ui/node.hpp"

#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "app/ui/html.hpp"

namespace vandorelle::ui {
namespace {

TEST(Node, ChildrenAreNormalisedAsThePageParserWouldKeepThem) {
  // The explicit length of 3 keeps the NUL inside the string; a plain literal would end there. The
  // five pieces merge into one text child: the empty one leaves no trace, "\r\n" and "\r" each
  // become "\n", and the NUL and the lone byte 0xFF each become U+FFFD.
  const Node n = el("p").text("a").text("").text("b\r\nc\rd").child(txt(std::string("e\0f", 3))).text("\xff");
  ASSERT_EQ(n.children().size(), 1u);
  // The literal is split before the f because a hex escape takes in every hex digit that follows
  // it.
  EXPECT_EQ(n.children()[0].content(), "ab\nc\nde\xEF\xBF\xBD" "f\xEF\xBF\xBD");
}

TEST(Node, TagsAndAttributesThatCouldRunCodeAreRefused) {
  EXPECT_EQ(el("script").tag(), "span");
  EXPECT_EQ(el("iframe").tag(), "span");
  // Upper case is refused like an unknown tag, not folded to lower case.
  EXPECT_EQ(el("DIV").tag(), "span");
  EXPECT_EQ(el("x\"y").tag(), "span");
  EXPECT_EQ(el("button").tag(), "button");
  // Of these five names only the last is kept; "Title" falls to its capital and "a b" to its
  // blank.
  const Node n = el("div").attr("onclick", "x").attr("onerror", "x").attr("Title", "x").attr("a b", "x").attr("title", "ok");
  ASSERT_EQ(n.attributes().size(), 1u);
  EXPECT_EQ(n.attributes()[0].name, "title");
}

TEST(Node, VoidElementsTakeNoChildrenAndBindingsAreDataAttributes) {
  const Node input = el("input").text("ignored").on(EventType::KeyDown, "rename-key").arg("3");
  EXPECT_TRUE(input.children().empty());
  // This must stop the test on null, since the next line dereferences the pointer.
  ASSERT_NE(input.attribute("data-on-keydown"), nullptr);
  EXPECT_EQ(*input.attribute("data-on-keydown"), "rename-key");
  EXPECT_EQ(*input.attribute("data-arg"), "3");
}

TEST(Node, EachEventTypeBindsThroughTheAttributeThePageReads) {
  const std::pair<EventType, std::string_view> cases[] = {
      {EventType::Click, "click"}, {EventType::Input, "input"}, {EventType::Change, "change"},
      {EventType::KeyDown, "keydown"}, {EventType::Blur, "blur"}, {EventType::Focus, "focus"},
      {EventType::ContextMenu, "contextmenu"}};
  for (const auto& [type, name] : cases) {
    EXPECT_EQ(event_type_name(type), name);
    const Node n = el("div").on(type, "act");
    ASSERT_EQ(n.attributes().size(), 1u) << name;
    EXPECT_EQ(n.attributes()[0].name, "data-on-" + std::string(name));
  }
}

TEST(Node, AHandleGivesUpTheSubtreeItStandsForAndANodeMovesIntoANewOne) {
  const auto subtree = std::make_shared<const Node>(el("p").text("kept"));
  // This compares pointers, so the handle has to give back the same object and not an equal copy.
  EXPECT_EQ(Node::shared(subtree).into_shared(), subtree);
  const auto moved = el("p").text("new").into_shared();
  EXPECT_EQ(*moved, el("p").text("new"));
}

TEST(Html, HostileTextIsEscapedEverywhere) {
  struct Case {
    Node node;
    std::string html;
  };
  // A parser drops one newline right after a textarea's start tag, so a value that begins with a
  // newline is written with an extra one. Style text is not entity-decoded by a parser, so there
  // "<" becomes the CSS escape \3c instead.
  const Case cases[] = {
      {el("p").text("<img src=x onerror=alert(1)>"), "<p>&lt;img src=x onerror=alert(1)&gt;</p>"},
      {el("div").attr("title", "a\" onmouseover=\"x' & <b>"),
       "<div title=\"a&quot; onmouseover=&quot;x' &amp; &lt;b&gt;\"></div>"},
      {el("textarea").attr("value", "</textarea><img onerror=x>"),
       "<textarea>&lt;/textarea&gt;&lt;img onerror=x&gt;</textarea>"},
      {el("textarea").attr("value", "\nfirst line kept"), "<textarea>\n\nfirst line kept</textarea>"},
      {el("input").attr("value", "\"x\"").flag("disabled"), "<input value=\"&quot;x&quot;\" disabled=\"\">"},
      {el("style").text(".a > .b { content: \"</style><x>\"; }"),
       "<style>.a > .b { content: \"\\3c /style>\\3c x>\"; }</style>"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_html({c.node}), c.html);
}

}  // namespace
}  // namespace vandorelle::ui
