// The search line in the real engine: typed text and field pills come back as
// payloads of "search-changed" events; the field selector inserts its pill
// at the caret or at the end; the clear button empties the line; the
// placeholder shows whenever the line is empty.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <gdk/gdkkeysyms.h>
#include <webkit2/webkit2.h>

#include "app/tests/engine/harness.hpp"
#include "app/ui/stylesheet.hpp"

namespace vandorelle::ui {
namespace {

using testing::PageHarness;
using Json = nlohmann::json;

// The markup the search box view renders: the page script keys on the
// selector's marker, the line's id and the clear button's marker.
std::vector<Node> search_markup(const std::vector<std::string>& fields, bool clear) {
  Node select = el("select").attr("data-search-field", "").attr("value", "");
  select.append(el("option").attr("value", "").flag("disabled").flag("selected").flag("hidden").text("Field…"));
  for (const auto& f : fields) select.append(el("option").attr("value", f).text(f));
  Node box = el("div").cls("search-box").child(
      el("div").id("search-box").cls("search-input").attr("contenteditable", "true").attr("role", "textbox")
          .attr("data-placeholder", "Search…"));
  if (clear) box.append(el("button").attr("data-search-clear", "").on_click("clear-search").text("✕"));
  std::vector<Node> roots;
  roots.push_back(el("style").key("style").text(stylesheet()));
  roots.push_back(el("div").key("search-box").child(std::move(select).key("fields")).child(std::move(box).key("line")));
  return roots;
}

class SearchLine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::display_available()) GTEST_SKIP() << "no display: run through tests/support/with-xvfb";
    page_ = std::make_unique<PageHarness>([this] { return search_markup(fields_, clear_); });
  }

  void type(std::string_view text) {
    for (const char c : text) page_->press_key(c == ' ' ? GDK_KEY_space : gdk_unicode_to_keyval(c));
  }
  // The payload of the last "search-changed" event, after waiting for `count` events.
  Json last_payload(std::size_t count) {
    page_->wait_for_events(count);
    const Event& e = page_->events().back();
    EXPECT_EQ(e.action, "search-changed");
    return Json::parse(e.value);
  }
  // Picks a field with the keyboard, as a user tabbing to the selector would.
  void choose_next_field() {
    page_->eval("document.querySelector('select').focus(), 0");
    page_->press_key(GDK_KEY_Down);
  }
  void focus_line_end() {
    page_->click("#search-box");
    page_->press_key(GDK_KEY_End);
  }

  std::vector<std::string> fields_ = {"from", "to", "subject", "body"};
  bool clear_ = false;
  std::unique_ptr<PageHarness> page_;
};

TEST_F(SearchLine, TypedWordsAndAPillAtTheCaret) {
  focus_line_end();
  type("hello");
  EXPECT_EQ(last_payload(5), Json::parse(R"({"free_text":"hello","tags":[]})"));

  choose_next_field();  // "from", inserted at the end of the line where the caret was
  EXPECT_EQ(last_payload(6), Json::parse(R"({"free_text":"hello","tags":[["from"," "]]})"));
  EXPECT_EQ(page_->eval("document.activeElement.id"), "\"search-box\"");
  EXPECT_EQ(page_->eval("document.querySelector('select').value"), "\"\"");
  type("bob");
  EXPECT_EQ(last_payload(9), Json::parse(R"({"free_text":"hello","tags":[["from"," bob"]]})"));
  EXPECT_EQ(page_->eval("document.querySelector('.tag').outerHTML"),
            R"("<span class=\"tag\" contenteditable=\"false\" data-field=\"from\">from:</span>")");

  // Text typed at the start of the line stands before the pill: free text.
  page_->press_key(GDK_KEY_Home);
  type("x");
  EXPECT_EQ(last_payload(10), Json::parse(R"({"free_text":"xhello","tags":[["from"," bob"]]})"));
}

TEST_F(SearchLine, DeletingAPillSendsThePayloadWithoutIt) {
  focus_line_end();
  choose_next_field();
  EXPECT_EQ(last_payload(1), Json::parse(R"({"free_text":"","tags":[["from"," "]]})"));
  page_->press_key(GDK_KEY_BackSpace);  // the space after the pill
  EXPECT_EQ(last_payload(2), Json::parse(R"({"free_text":"","tags":[["from",""]]})"));
  page_->press_key(GDK_KEY_BackSpace);  // the pill
  EXPECT_EQ(last_payload(3), Json::parse(R"({"free_text":"","tags":[]})"));
}

TEST_F(SearchLine, ClearEmptiesTheLineAfterReportingTheClick) {
  clear_ = true;
  page_->render();
  focus_line_end();
  type("ab");
  last_payload(2);
  page_->click("[data-search-clear]");
  page_->wait_for_events(4);
  EXPECT_EQ(page_->events()[2].action, "clear-search");
  EXPECT_EQ(Json::parse(page_->events()[3].value), Json::parse(R"({"free_text":"","tags":[]})"));
  EXPECT_EQ(page_->eval("document.getElementById('search-box').childNodes.length"), "0");
}

// The editor leaves a line break behind in a line whose last character was
// deleted, which would keep the placeholder away.
TEST_F(SearchLine, ThePlaceholderShowsAgainOnceTheTypedTextIsDeleted) {
  const char* placeholder = "getComputedStyle(document.getElementById('search-box'), '::before').content";
  EXPECT_EQ(page_->eval(placeholder), "\"\\\"Search…\\\"\"");
  focus_line_end();
  type("ab");
  last_payload(2);
  EXPECT_EQ(page_->eval(placeholder), "\"none\"");
  page_->press_key(GDK_KEY_BackSpace);
  page_->press_key(GDK_KEY_BackSpace);
  EXPECT_EQ(last_payload(4), Json::parse(R"({"free_text":"","tags":[]})"));
  EXPECT_EQ(page_->eval(placeholder), "\"\\\"Search…\\\"\"");
  // The emptied line still takes typing.
  type("c");
  EXPECT_EQ(last_payload(5), Json::parse(R"({"free_text":"c","tags":[]})"));
}

// The line is one line: Enter adds nothing and sends nothing, and a pasted
// text arrives with its line breaks turned into spaces. The box never grows.
TEST_F(SearchLine, StaysOneLineThroughEnterAndPaste) {
  const char* height = "document.querySelector('.search-box').getBoundingClientRect().height";
  const char* broken = "document.getElementById('search-box').querySelector('br, div, p') !== null";
  const std::string one_line = page_->eval(height);
  focus_line_end();
  type("ab");
  last_payload(2);
  page_->press_key(GDK_KEY_Return);
  page_->press_key(GDK_KEY_KP_Enter);
  type("c");
  EXPECT_EQ(last_payload(3), Json::parse(R"({"free_text":"abc","tags":[]})"));
  page_->settle();
  EXPECT_EQ(page_->events().size(), 3u);
  EXPECT_EQ(page_->eval(broken), "false");
  EXPECT_EQ(page_->eval("document.getElementById('search-box').innerText"), "\"abc\"");
  EXPECT_EQ(page_->eval(height), one_line);

  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), " one\ntwo\r\n\nthree", -1);
  webkit_web_view_execute_editing_command(page_->shell().view(), WEBKIT_EDITING_COMMAND_PASTE);
  EXPECT_EQ(last_payload(4), Json::parse(R"({"free_text":"abc one two three","tags":[]})"));
  page_->settle();
  EXPECT_EQ(page_->eval(broken), "false");
  EXPECT_EQ(page_->eval(height), one_line);
}

TEST_F(SearchLine, TheFieldReachesThePageOnlyAsText) {
  focus_line_end();
  page_->eval(R"(window.vandorelleSearch.insertPill('"><img src=x onerror=alert(1)>'), 0)");
  const Json payload = last_payload(1);
  EXPECT_EQ(payload["tags"][0][0], R"("><img src=x onerror=alert(1)>)");
  EXPECT_EQ(page_->eval("document.querySelectorAll('img').length"), "0");
}

}  // namespace
}  // namespace vandorelle::ui
