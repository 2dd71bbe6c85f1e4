// The page runtime in the real engine: patches, events, controlled fields.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/tests/engine/harness.hpp"
#include "app/tests/page_model.hpp"
#include "app/tests/random_tree.hpp"
#include "app/ui/patch.hpp"

#include <gdk/gdkkeysyms.h>
#include <webkit2/webkit2.h>

namespace vandorelle::ui {
namespace {

using testing::PageHarness;

// Reads the mount element back in the patch format (attributes sorted by name).
constexpr const char* kReadBack = R"JS((() => {
  const read = (n) => n.nodeType === Node.TEXT_NODE ? n.nodeValue
      : [n.localName, Array.from(n.attributes).map((a) => [a.name, a.value]).sort().flat(),
         Array.from(n.childNodes).map(read)];
  return Array.from(document.getElementById('main').childNodes).map(read);
})())JS";

// Brings a node in the patch format into the order that kReadBack produces. A node is [name, flat
// attribute list, children] and a text is a bare string, which is left alone. Names and values are
// sorted as pairs, so ["title","a","class","b"] becomes ["class","b","title","a"]; sorting the
// flat list would tear them apart.
void sort_attributes(nlohmann::json& node) {
  if (!node.is_array()) return;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0; i + 1 < node[1].size(); i += 2) pairs.emplace_back(node[1][i], node[1][i + 1]);
  std::sort(pairs.begin(), pairs.end());
  node[1] = nlohmann::json::array();
  for (auto& [name, value] : pairs) {
    node[1].push_back(name);
    node[1].push_back(value);
  }
  for (auto& child : node[2]) sort_attributes(child);
}

// Writes the roots with append_node_json, parses the result and sorts the attributes at every
// depth, so that it can be compared with the parsed kReadBack. No roots give "[]", which equals an
// empty mount element.
nlohmann::json expected_dom(const std::vector<Node>& roots) {
  std::string out = "[";
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (i > 0) out += ',';
    append_node_json(out, roots[i]);
  }
  auto json = nlohmann::json::parse(out + "]");
  for (auto& node : json) sort_attributes(node);
  return json;
}

class Page : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::display_available()) GTEST_SKIP() << "no display: run through tests/support/with-xvfb";
  }
};

TEST_F(Page, RandomPatchesLeaveThePageEqualToTheNextTree) {
  testing::RandomTrees trees(7);
  std::vector<Node> next = trees.roots();
  // The lambda reads `next` by reference, so assigning a new tree and calling render() is enough
  // to patch the page. The check after this line covers the initial markup, before any patch is
  // involved.
  PageHarness page([&] { return next; });
  ASSERT_EQ(nlohmann::json::parse(page.eval(kReadBack)), expected_dom(next));
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    next = trees.roots();
    page.render();
    // An ASSERT, because each patch builds on the page the previous one left: after one mismatch
    // the later rounds would say nothing. The trace names the round.
    ASSERT_EQ(nlohmann::json::parse(page.eval(kReadBack)), expected_dom(next));
  }
}

TEST_F(Page, AnIdenticalRenderMutatesNothing) {
  int counter = 0;
  PageHarness page([&] {
    std::vector<Node> roots;
    Node list = el("div").cls("conv-list");
    for (int i = 0; i < 50; ++i) {
      list.append(el("button").key(std::to_string(i)).cls("conv-row").child(el("span").text(std::to_string(i))));
    }
    roots.push_back(std::move(list));
    roots.push_back(el("p").text(std::to_string(counter)));
    return roots;
  });
  // The observer is installed after the first render, so it records only what later renders
  // change. The final `true` gives eval a plain value to return.
  page.eval(R"JS(window.observed = []; new MutationObserver((r) => window.observed.push(...r))
      .observe(document.getElementById('main'), {subtree: true, childList: true, attributes: true, characterData: true}); true)JS");
  EXPECT_EQ(page.render(), 0u);
  // The same tree again, this time through the asynchronous path: two requests in a row, then a
  // wait until no patch is on its way.
  page.runtime().request_render();
  page.runtime().request_render();
  testing::run_until([&] { return page.shell().patches_in_flight() == 0; });
  EXPECT_EQ(page.eval("window.observed.length"), "0");
  ++counter;  // the control: a real change is seen
  EXPECT_EQ(page.render(), 1u);
  // The counter's text going from "0" to "1" is a single record; the fifty keyed rows beside it
  // add none.
  EXPECT_EQ(page.eval("window.observed.length"), "1");
}

TEST_F(Page, HostileTextIsShownAsTextAndNeverRuns) {
  // Each payload would set window.ran to a different number, so a failure tells which one ran.
  // `quotes` tries to leave a double-quoted attribute, and `closing` tries to end the textarea
  // that holds it.
  const std::string hostile = "<img src=x onerror=\"window.ran=1\"><script>window.ran=2</script>";
  const std::string quotes = "a\" onmouseover=\"window.ran=3\" b='c'";
  const std::string closing = "</textarea><img src=x onerror=window.ran=4>";
  bool inserted = false;
  PageHarness page([&] {
    std::vector<Node> roots;
    roots.push_back(el("p").id("first").attr("title", quotes).text(hostile));
    roots.push_back(el("textarea").id("area").attr("value", closing));
    // False for the first render, so "first" and "area" arrive with the initial markup, while
    // "second" and "area2" are added by the patch after the flag flips.
    if (inserted) {
      roots.push_back(el("p").id("second").attr("title", quotes).text(hostile));
      roots.push_back(el("textarea").id("area2").attr("value", closing));
    }
    return roots;
  });
  inserted = true;
  page.render();
  // Both ways in: the page shell's markup and a patch.
  for (const char* p : {"first", "second"}) {
    const std::string id = std::string("document.getElementById('") + p + "')";
    // eval returns its result as JSON, so a string comes back quoted and escaped and is parsed
    // before it is compared.
    EXPECT_EQ(nlohmann::json::parse(page.eval(id + ".textContent")), hostile);
    EXPECT_EQ(nlohmann::json::parse(page.eval(id + ".getAttribute('title')")), quotes);
    EXPECT_EQ(page.eval(id + ".children.length"), "0");
  }
  EXPECT_EQ(nlohmann::json::parse(page.eval("document.getElementById('area').value")), closing);
  EXPECT_EQ(nlohmann::json::parse(page.eval("document.getElementById('area2').value")), closing);
  EXPECT_EQ(page.eval("document.querySelectorAll('img, script').length"), "0");
  EXPECT_EQ(page.eval("typeof window.ran"), "\"undefined\"");
}

// A long list whose rows all change is sent whole as markup: the page must
// show exactly the tree, texts as text, and focus the field that asks for it.
TEST_F(Page, AListReplacedWholeIsExactlyTheTree) {
  const std::string hostile = "<img src=x onerror=\"window.ran=1\"></span><script>window.ran=2</script>";
  int generation = 0;
  PageHarness page([&] {
    Node list = el("div").cls("list");
    for (int i = 0; i < 30; ++i) {
      // The generation is part of every key, so "0-3" has no match among the new rows "1-0" to
      // "1-29" and no old row can be reused.
      const std::string key = std::to_string(generation) + "-" + std::to_string(i);
      Node row = el("button").key(key).attr("title", hostile).child(el("span").text(hostile + key));
      // Only the second generation has this field, so its focus must come from the patch and not
      // from the first load.
      if (generation > 0 && i == 7) row = el("div").key(key).child(el("input").attr("value", hostile).focus_on_mount());
      list.append(std::move(row));
    }
    std::vector<Node> roots;
    roots.push_back(std::move(list));
    return roots;
  });
  generation = 1;
  // Thirty replaced rows count as one operation, which shows that the list was sent whole rather
  // than row by row.
  EXPECT_EQ(page.render(), 1u);
  ASSERT_EQ(nlohmann::json::parse(page.eval(kReadBack)), expected_dom(page.runtime().current()));
  EXPECT_EQ(page.eval("document.activeElement.localName"), "\"input\"");
  EXPECT_EQ(nlohmann::json::parse(page.eval("document.activeElement.value")), hostile);
  EXPECT_EQ(page.eval("document.querySelectorAll('img, script').length"), "0");
  EXPECT_EQ(page.eval("typeof window.ran"), "\"undefined\"");
}

// Rows with a field each; the row "c" field has focus and a selection when
// the rows are reordered around it.
TEST_F(Page, FocusAndCaretSurviveAKeyedReorder) {
  std::vector<std::string> order{"a", "b", "c", "d", "e"};
  PageHarness page([&] {
    std::vector<Node> roots;
    Node list = el("div");
    for (const auto& k : order) {
      list.append(el("div").key(k).child(el("input").id("field-" + k).attr("value", "text " + k)));
    }
    roots.push_back(std::move(list));
    return roots;
  });
  // Selects "xt" in "text c", so the range as well as the focus has to survive.
  page.eval("const f = document.getElementById('field-c'); f.focus(); f.setSelectionRange(2, 4); true");
  ASSERT_EQ(page.eval("document.activeElement.id"), "\"field-c\"");
  // The reversal keeps "c" in the middle, the second order moves it to the front and the third to
  // the end. Taking a focused element out of the document drops its focus, so the other rows have
  // to move around it.
  for (const auto& next : {std::vector<std::string>{"e", "d", "c", "b", "a"}, {"c", "a", "b", "d", "e"},
                           {"a", "b", "d", "e", "c"}}) {
    order = next;
    EXPECT_GT(page.render(), 0u);
    EXPECT_EQ(page.eval("document.activeElement.id"), "\"field-c\"");
    EXPECT_EQ(page.eval("[document.activeElement.selectionStart, document.activeElement.selectionEnd]"), "[2,4]");
  }
  // slice(6) cuts off "field-" and leaves the key, so the fields must read in the last order.
  EXPECT_EQ(page.eval("Array.from(document.querySelectorAll('input')).map((i) => i.id.slice(6)).join('')"),
            "\"abdec\"");
}

// The state owns the field's text: every keystroke is dispatched, and the
// answer is written back; a render that does not yet know of a keystroke must
// not overwrite it.
TEST_F(Page, AFocusedFieldKeepsAKeystrokeThatIsStillOnItsWay) {
  std::string text;
  PageHarness page([&] {
    std::vector<Node> roots;
    roots.push_back(el("input").id("reply").attr("value", text).on_input("reply-text"));
    return roots;
  });
  // Stands in for the host: it takes the field's whole value from the event and asks for a render
  // that writes it back.
  page.on_event([&](const Event& e) {
    text = e.value;
    page.runtime().request_render();
  });
  page.eval("document.getElementById('reply').focus(); true");
  page.press_key(GDK_KEY_h);
  page.press_key(GDK_KEY_i);
  page.wait_for_events(2);
  testing::run_until([&] { return page.shell().patches_in_flight() == 0; });
  EXPECT_EQ(text, "hi");
  EXPECT_EQ(page.eval("document.getElementById('reply').value"), "\"hi\"");

  page.hold_messages(true);
  page.press_key(GDK_KEY_x);
  // The count includes the first two keystrokes, so 3 means the "x". It is in the field by now,
  // but the handler has not been told and `text` is still "hi".
  page.wait_for_events(3);
  text = "from elsewhere";  // a change the host makes before it hears of "x"
  page.render();
  EXPECT_EQ(page.eval("document.getElementById('reply').value"), "\"hix\"");
  page.hold_messages(false);  // the keystroke arrives and is answered
  // No patch in flight is not enough, since that may hold before the released message is handled.
  // `text` turning from "from elsewhere" into "hix" proves that the handler has run.
  testing::run_until([&] { return page.shell().patches_in_flight() == 0 && text == "hix"; });
  page.render();
  EXPECT_EQ(page.eval("document.getElementById('reply').value"), "\"hix\"");

  text = "reset";  // nothing in flight now: the state wins
  page.render();
  EXPECT_EQ(page.eval("document.getElementById('reply').value"), "\"reset\"");
  EXPECT_EQ(page.eval("document.activeElement.id"), "\"reply\"");
}

TEST_F(Page, ClicksAndMenusReportTheirBindingOnly) {
  PageHarness page([&] {
    std::vector<Node> roots;
    // The paddings give the backdrop and the panel an area of their own that no child covers, so
    // each can be clicked by itself.
    roots.push_back(el("div").id("backdrop").style("padding: 40px;").on_click("cancel").child(
        el("div").id("panel").stop_click().style("padding: 40px;").child(
            el("button").id("yes").on_click("confirm").arg("7").text("Yes"))));
    roots.push_back(el("a").id("link").attr("href", "#").on_click("open-link").arg("https://example.org/").text("l"));
    roots.push_back(el("div").id("row").on(EventType::ContextMenu, "row-menu").arg("2").text("row"));
    return roots;
  });
  page.click("#yes");
  page.click("#panel", 1, true);  // stopped: reaches no binding above the panel
  page.click("#backdrop", 1, true);
  page.click("#row", 3);
  // Four clicks, three events. If the panel's click got through, a second "cancel" would stand
  // where "row-menu" is expected, so the checks on order catch it even though the wait ends at
  // three.
  page.wait_for_events(3);
  ASSERT_EQ(page.events().size(), 3u);
  EXPECT_EQ(page.events()[0].action, "confirm");
  EXPECT_EQ(page.events()[0].arg, "7");
  EXPECT_EQ(page.events()[1].action, "cancel");
  EXPECT_EQ(page.events()[2].action, "row-menu");
  EXPECT_EQ(page.events()[2].type, "contextmenu");
  EXPECT_GT(page.events()[2].x, 0);
  // The path is the element's place in the tree: the row is the third root, hence index 2.
  EXPECT_EQ(page.events()[2].path, (Path{2}));
}

TEST_F(Page, ThePageCannotNavigateOpenWindowsOrLoadRemoteContent) {
  PageHarness page([&] {
    std::vector<Node> roots;
    roots.push_back(el("a").id("out").attr("href", "https://example.org/").text("out"));
    roots.push_back(el("p").id("still-here").text("here"));
    return roots;
  });
  // Kept from before the attempts, to show at the end that none of them moved the page.
  const std::string uri = page.shell().uri();
  page.eval(R"JS(window.violations = [];
      document.addEventListener('securitypolicyviolation', (e) => window.violations.push(e.effectiveDirective)); true)JS");
  page.click("#out");
  // Even an address in the application's own scheme must not replace the page.
  page.eval("location.href = 'vandorelle://elsewhere/index.html'; true");
  EXPECT_EQ(page.eval("window.open('vandorelle://elsewhere/') === null"), "true");
  page.eval("const i = document.createElement('img'); i.src = 'http://127.0.0.1:9/x.png'; document.body.appendChild(i); true");
  // The violation is reported asynchronously, so the list is polled until it has an entry.
  testing::run_until([&] { return page.eval("window.violations.length") != "0"; });
  EXPECT_EQ(page.eval("window.violations[0]"), "\"img-src\"");
  EXPECT_EQ(page.shell().uri(), uri);
  EXPECT_EQ(std::string(webkit_web_view_get_uri(page.shell().view())), uri);
  // An unchanged address would not reveal a document replaced under it; the paragraph still being
  // there does.
  EXPECT_EQ(page.eval("document.getElementById('still-here') !== null"), "true");
  // Script markup is off: a script element added by any means does not run.
  page.eval("const s = document.createElement('script'); s.textContent = 'window.ran = 1'; document.body.appendChild(s); true");
  EXPECT_EQ(page.eval("typeof window.ran"), "\"undefined\"");
}

}  // namespace
}  // namespace vandorelle::ui
