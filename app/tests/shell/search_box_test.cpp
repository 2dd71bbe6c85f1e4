/*
 * Checks the search field in both directions: the nodes drawn for a given state, and the message
 * made from the JSON that the page sends back. The payload is first parsed directly and then sent
 * through the router, where a refused payload gives no message. The view test changes one booted
 * state step by step and draws the box again after each change, since a drawn tree does not follow
 * the state.
 */
#include <gtest/gtest.h>

#include "app/tests/shell/shell.hpp"
#include "app/ui/views/search_box.hpp"
#include "app/ui/views/views.hpp"

namespace vandorelle::ui {
namespace {

using namespace testing;

TEST(SearchPayload, ObjectOrArrayWithBothKeysOnce) {
  // The trailing and leading spaces and the wholly empty pill are deliberate: a parser that
  // trimmed text or dropped empty pills would fail the comparison below.
  const SearchPayload from{"hello ", {{"from", " alice"}, {"", ""}}};
  struct Case {
    std::string json;
    bool ok;
  };
  // Accepted are an object with its keys in either order, an unknown extra key, and the
  // two-element array form. Refused are a repeated or missing key, text or a tag part that is not
  // a string, a pair with one element, tags given as an object, and an array with a third element.
  const Case cases[] = {
      {R"({"free_text":"hello ","tags":[["from"," alice"],["",""]]})", true},
      {R"({"tags":[["from"," alice"],["",""]],"extra":1,"free_text":"hello "})", true},
      {R"(["hello ",[["from"," alice"],["",""]]])", true},
      {R"({"free_text":"a","free_text":"hello ","tags":[]})", false},
      {R"({"free_text":"hello "})", false},
      {R"({"free_text":1,"tags":[]})", false},
      {R"({"free_text":"","tags":[["from"]]})", false},
      {R"({"free_text":"","tags":[["from",2]]})", false},
      {R"({"free_text":"","tags":{"from":"x"}})", false},
      {R"(["a",[],3])", false},
      {"not json", false},
  };
  for (const Case& c : cases) {
    auto payload = parse_search_payload(c.json);
    EXPECT_EQ(payload.has_value(), c.ok) << c.json;
    if (payload && c.ok) {
      EXPECT_EQ(*payload, from) << c.json;
    }
  }
  // A duplicate key inside a pill's text is not a top-level duplicate.
  EXPECT_TRUE(parse_search_payload(R"({"free_text":"","tags":[],"x":{"a":1},"y":{"a":1}})"));
}

TEST(SearchBox, SelectorOffersUnusedFieldsAndClearShowsWithAQuery) {
  Booted b;
  const Node empty = SearchBox(*b.state);
  // The size is asserted before indexing. The references taken below point into this tree, so it
  // has to stay a named local.
  ASSERT_EQ(empty.children().size(), 2u);
  const Node& select = empty.children()[0];
  EXPECT_EQ(select.tag(), "select");
  EXPECT_EQ(attr(&select, "value"), "");
  // The placeholder plus four fields, with body last at index 4.
  ASSERT_EQ(select.children().size(), 5u);
  const Node& placeholder = select.children()[0];
  EXPECT_EQ(text_of(placeholder), "Field…");
  for (const char* flag : {"disabled", "selected", "hidden"}) EXPECT_NE(placeholder.attribute(flag), nullptr) << flag;
  EXPECT_EQ(attr(&select.children()[4], "value"), "body");
  const Node& box = empty.children()[1];
  EXPECT_EQ(attr(&box, "class"), "search-box");
  ASSERT_EQ(box.children().size(), 1u);  // no clear button without a query
  const Node& line = box.children()[0];
  EXPECT_EQ(attr(&line, "id"), "search-box");
  EXPECT_EQ(attr(&line, "class"), "search-input");
  EXPECT_EQ(attr(&line, "contenteditable"), "true");
  EXPECT_EQ(attr(&line, "role"), "textbox");
  EXPECT_EQ(attr(&line, "data-placeholder"), "Search…");
  EXPECT_TRUE(line.children().empty());

  // Both fields count as used, even "to" with its empty text, so the selector keeps just subject
  // and body after the placeholder.
  b.state->search_pills = {{"from", " a"}, {"to", ""}};
  const Node some = SearchBox(*b.state);
  EXPECT_EQ(text_of(some.children()[0]), "Field…subjectbody");
  EXPECT_EQ(text_of(some.children()[1].children().at(1)), "✕");

  b.state->search_pills = {{"from", ""}, {"to", ""}, {"subject", ""}, {"body", ""}};
  const Node all = SearchBox(*b.state);
  ASSERT_EQ(all.children().size(), 1u);  // every field used: no selector
  EXPECT_EQ(attr(&all.children()[0], "class"), "search-box");

  b.state->search_pills.clear();
  // Free text without pills is enough for the clear button: the input line and the button make two
  // children.
  b.state->search_text = "x";
  EXPECT_EQ(SearchBox(*b.state).children()[1].children().size(), 2u);
}

TEST(SearchRoutes, PayloadBecomesSearchChangedAndMalformedGivesNothing) {
  auto message = testing::route_value("search-changed", R"({"free_text":"hi ","tags":[["from"," bob"]]})");
  ASSERT_TRUE(message);
  const auto& changed = message->as<Message::SearchChanged>();
  EXPECT_EQ(changed.text, "hi ");
  EXPECT_EQ(changed.pills, (std::vector<app_logic::state::msg::SearchPill>{{"from", " bob"}}));
  EXPECT_FALSE(testing::route_value("search-changed", R"({"free_text":"hi "})"));
  EXPECT_TRUE(testing::route("clear-search")->is<Message::ClearSearch>());
}

}  // namespace
}  // namespace vandorelle::ui
