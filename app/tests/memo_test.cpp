/*
 * Checks that a subtree is built again only when its inputs change. A memo call made while a
 * MemoTable::Scope is alive looks its key up in that table and returns the kept subtree if the
 * inputs are equal; end_render then drops what the render no longer used. Nodes that share a
 * subtree let the diff pass over it. Most tests count builds to tell reuse from rebuilding, and
 * the last one runs the same list through a Runtime.
 */
#include "app/ui/memo.hpp"

#include <gtest/gtest.h>

#include "app/tests/page_model.hpp"
#include "app/ui/diff.hpp"
#include "app/ui/runtime.hpp"

namespace vandorelle::ui {
namespace {

// The inputs of a row's memo. The defaulted comparison covers every field, so a field added here
// takes part in deciding whether the row is rebuilt.
struct RowInputs {
  std::string text;
  bool selected = false;
  friend bool operator==(const RowInputs&, const RowInputs&) = default;
};

// One render on `table`: what `build` returns, the memos it did not ask for
// dropped after.
template <typename Build>
auto render_on(MemoTable& table, Build&& build) {
  // The inner lambda bounds the Scope: memos use the table only while it lives, and it has ended
  // before end_render runs.
  auto out = [&] {
    MemoTable::Scope scope(table);
    return build();
  }();
  table.end_render();
  return out;
}

// A list whose rows are memos; counts how often a row is built.
struct MemoList {
  std::vector<RowInputs> rows;
  int builds = 0;

  std::vector<Node> view() {
    Node list = el("div").cls("list");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Rows are keyed by position, and the inputs passed are the very row the builder reads.
      // Anything else a builder read could change without causing a rebuild.
      list.append(memo("row:" + std::to_string(i), rows[i], [&, i] {
        ++builds;
        return el("button").key(std::to_string(i)).cls(rows[i].selected ? "row selected" : "row").text(rows[i].text);
      }));
    }
    std::vector<Node> roots;
    roots.push_back(std::move(list));
    return roots;
  }
  std::vector<Node> render(MemoTable& table) {
    return render_on(table, [&] { return view(); });
  }
};

MemoList three_rows() { return MemoList{{{"a", false}, {"b", false}, {"c", true}}}; }

TEST(Memo, UnchangedInputsReuseTheSubtreeAndTheDiffPassesOverIt) {
  MemoList list = three_rows();
  MemoTable table;
  const auto first = list.render(table);
  EXPECT_EQ(list.builds, 3);
  const auto same = list.render(table);
  EXPECT_EQ(list.builds, 3);
  // Equal content would not prove reuse, since a rebuilt row compares equal too; shares_with tells
  // whether it is the same subtree.
  EXPECT_TRUE(same[0].children()[1].shares_with(first[0].children()[1]));
  EXPECT_TRUE(diff_children(first, same).empty());

  list.rows[1].text = "changed";
  const auto next = list.render(table);
  EXPECT_EQ(list.builds, 4);  // only the changed row
  EXPECT_FALSE(next[0].children()[1].shares_with(same[0].children()[1]));
  const auto patch = diff_children(same, next);
  ASSERT_EQ(patch.size(), 1u);
  // Root 0 is the list, child 1 the changed row, child 0 its text.
  EXPECT_EQ(patch[0].path, (Path{0, 1, 0}));
  EXPECT_EQ(patch[0].value, "changed");
}

// A kept subtree holds no spare room: thousands of rows stay in the table.
TEST(Memo, AKeptSubtreeHoldsNoSpareRoomInItsLists) {
  MemoTable table;
  const Node row = render_on(table, [] {
    return memo("row", RowInputs{"a", false}, [] {
      return el("button").cls("row").child(el("span").cls("label").text("a")).child(el("span").text("b"));
    });
  });
  const Node& label = row.children()[0];
  // Capacities match the contents exactly: one class attribute and two spans. The comparison at
  // the end shows that trimming left the content as a plain build gives it.
  EXPECT_EQ(row.attributes().capacity(), 1u);
  EXPECT_EQ(row.children().capacity(), 2u);
  EXPECT_EQ(label.attributes().capacity(), 1u);
  EXPECT_EQ(label.children().capacity(), 1u);
  EXPECT_EQ(row, el("button").cls("row").child(el("span").cls("label").text("a")).child(el("span").text("b")));
}

TEST(Memo, OutsideARenderAMemoBuildsEachTime) {
  MemoList list = three_rows();
  const auto a = list.view();
  const auto b = list.view();
  // Two views of three rows make six builds, because no Scope is alive. The results are equal in
  // content but share nothing.
  EXPECT_EQ(list.builds, 6);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(b[0].children()[0].shares_with(a[0].children()[0]));
}

TEST(Memo, MemosNotAskedForInARenderAreDropped) {
  MemoList list = three_rows();
  MemoTable table;
  list.render(table);
  EXPECT_EQ(table.size(), 3u);
  // This render builds nothing, as the two remaining rows are unchanged, but it drops the third
  // row's memo. The count therefore goes 3, 3, 4.
  list.rows.pop_back();
  list.render(table);
  EXPECT_EQ(table.size(), 2u);
  list.rows.push_back({"c", true});
  list.render(table);
  EXPECT_EQ(list.builds, 4);  // the row that came back is built again
}

TEST(Memo, AReusedMemoKeepsTheMemosInsideIt) {
  MemoList list = three_rows();
  MemoTable table;
  int panels = 0;
  // The version is the panel's only input, so a change in the rows is not seen until the version
  // changes too.
  const auto render = [&](int version) {
    return render_on(table, [&] {
      return memo("panel", version, [&] {
        ++panels;
        return list.view()[0];
      });
    });
  };
  render(1);
  render(1);
  render(1);  // the rows were not asked for twice, but are held by the panel
  // The panel and its three rows. Had the rows been dropped while the panel was reused, only one
  // would be left.
  EXPECT_EQ(table.size(), 4u);
  list.rows[2].text = "changed";
  const Node next = render(2);
  EXPECT_EQ(panels, 2);
  // The panel's second build asks for all three rows again: two come from the table and only the
  // changed one is built, 3 + 1.
  EXPECT_EQ(list.builds, 4);
  EXPECT_EQ(next.children()[2].children()[0].content(), "changed");
}

TEST(Memo, InputsOfAnotherTypeUnderTheSameKeyRebuild) {
  MemoTable table;
  int builds = 0;
  const auto render = [&](auto inputs) {
    return render_on(table, [&] {
      return memo("k", inputs, [&] {
        ++builds;
        return el("p").text("x");
      });
    });
  };
  // The number 1 and the text "1" differ in type, so the second call rebuilds; the third finds
  // equal inputs of the same type and reuses, which leaves two builds.
  render(1);
  render(std::string("1"));
  render(std::string("1"));
  EXPECT_EQ(builds, 2);
}

TEST(Memo, MemosNestAndAKeyUsedTwiceInOneRenderGivesEachItsOwnSubtree) {
  MemoTable table;
  const auto render = [&](int outer, int inner) {
    return render_on(table, [&] {
      Node a = memo("outer", outer, [&] {
        return el("div").child(memo("inner", inner, [&] { return el("p").text(std::to_string(inner)); }));
      });
      // The key already used inside the outer memo, now with input 11 instead of 10. Neither call
      // may be handed the other's subtree.
      Node b = memo("inner", inner + 1, [&] { return el("p").text(std::to_string(inner + 1)); });
      return std::pair{a, b};
    });
  };
  const auto [a1, b1] = render(1, 10);
  EXPECT_EQ(a1.children()[0].children()[0].content(), "10");
  EXPECT_EQ(b1.children()[0].content(), "11");
  const auto [a2, b2] = render(2, 10);  // outer rebuilt; both inner memos keep their own text
  EXPECT_EQ(a2.children()[0].children()[0].content(), "10");
  EXPECT_EQ(b2.children()[0].content(), "11");
}

TEST(Memo, BuildersOnAHandleChangeACopyAndNeverTheSharedSubtree) {
  auto shared = std::make_shared<const Node>(el("div").cls("row").text("a"));
  Node handle = Node::shared(shared);
  EXPECT_EQ(handle, *shared);
  Node changed = Node::shared(shared);
  // The builders work on a copy here: "b" joins the copied text "a" to make "ab", while the shared
  // node keeps its class and its single child.
  changed = std::move(changed).cls("other").text("b");
  EXPECT_EQ(*shared->attribute("class"), "row");
  EXPECT_EQ(shared->children().size(), 1u);
  EXPECT_EQ(*changed.attribute("class"), "other");
  EXPECT_EQ(changed.children()[0].content(), "ab");
  EXPECT_FALSE(changed.shares_with(handle));
  // A handle of a text joins its neighbouring text as a text would.
  Node p = el("p").text("x");
  p.append(Node::shared(std::make_shared<const Node>(txt("y"))));
  ASSERT_EQ(p.children().size(), 1u);
  EXPECT_EQ(p.children()[0].content(), "xy");
}

// Keeps each patch as sent, so that a test can replay it on a model of the page.
struct RecordingSink : PageSink {
  std::vector<std::string> patches;
  void apply(std::string json, std::uint64_t) override { patches.push_back(std::move(json)); }
};

TEST(Memo, TheRuntimeRendersThroughItsTable) {
  MemoList list = three_rows();
  RecordingSink sink;
  Runtime runtime([&] { return list.view(); }, sink);
  auto page = testing::model_of(std::vector<Node>{});
  runtime.first_render();
  // The model is taken before the row changes. The last patch applied to it must give the same
  // page as the runtime's current tree, which shows that skipping shared subtrees loses no change.
  page = testing::model_of(runtime.current());
  EXPECT_EQ(runtime.render_now(), 0u);
  list.rows[0].selected = true;
  EXPECT_EQ(runtime.render_now(), 1u);
  // Three builds in the first render, none in the unchanged one, and one for the newly selected
  // row.
  EXPECT_EQ(list.builds, 4);
  testing::apply_patch(page, sink.patches.back());
  EXPECT_EQ(page, testing::model_of(runtime.current()));
}

}  // namespace
}  // namespace vandorelle::ui
