/*
 * Checks that the patch between two lists of nodes turns a page showing the first into one showing
 * the second. The central helper builds a page model from the first list, applies the patch in its
 * JSON form and compares the result with the model of the second. Random trees put that check to
 * broad use, while small handmade lists also pin down which operations are chosen, since a correct
 * but wasteful patch would pass the first check.
 */
#include "app/ui/diff.hpp"

#include <gtest/gtest.h>

#include "app/tests/page_model.hpp"
#include "app/tests/random_tree.hpp"

namespace vandorelle::ui {
namespace {

using testing::apply_patch;
using testing::model_of;

std::vector<PatchOp::Kind> kinds(const Patch& patch) {
  std::vector<PatchOp::Kind> out;
  for (const auto& op : patch) out.push_back(op.kind);
  return out;
}

// Applying diff(a, b) to the page as a shows exactly b.
void expect_patch_leads_to(const std::vector<Node>& a, const std::vector<Node>& b) {
  auto page = model_of(a);
  // The patch goes through its JSON form, so an encoding mistake fails here as well.
  apply_patch(page, patch_to_json(diff_children(a, b)));
  // A failed ASSERT leaves only this helper; the calling test goes on with its next step.
  ASSERT_EQ(page, model_of(b));
}

TEST(Diff, AppliedToTheFirstTreeGivesTheSecondForRandomTrees) {
  testing::RandomTrees trees(20261217);
  for (int round = 0; round < 1500; ++round) {
    const auto a = trees.roots();
    const auto b = trees.roots();
    // Names the round in the message when a check inside the helper fails.
    SCOPED_TRACE(round);
    expect_patch_leads_to(a, b);
    // Equal trees must give no operations at all, which applying the patch would not reveal.
    ASSERT_TRUE(diff_children(b, b).empty());
  }
}

// Text and key are the same, so a row that keeps its key has nothing to change inside and only its
// placement can show up in a patch.
std::vector<Node> keyed_rows(const std::vector<std::string>& keys) {
  std::vector<Node> rows;
  for (const auto& k : keys) rows.push_back(el("div").key(k).text(k));
  return rows;
}

TEST(Diff, KeyedReordersMoveFewNodesAndRebuildNone) {
  struct Case {
    std::vector<std::string> before, after;
    std::size_t moves;
  };
  // The expected count is the number of rows less the longest run already in the right order. In a
  // d c b e the rows a, b, e can stay, which leaves 2 moves of 5; in the reversal only one row can
  // stay, which leaves 4.
  const Case cases[] = {
      {{"a", "b", "c", "d", "e"}, {"e", "a", "b", "c", "d"}, 1},  // last to first
      {{"a", "b", "c", "d", "e"}, {"b", "c", "d", "e", "a"}, 1},  // first to last
      {{"a", "b", "c", "d", "e"}, {"a", "d", "c", "b", "e"}, 2},  // swap around the middle
      {{"a", "b", "c", "d", "e"}, {"e", "d", "c", "b", "a"}, 4},  // reversal
  };
  for (const auto& c : cases) {
    const auto a = keyed_rows(c.before);
    const auto b = keyed_rows(c.after);
    const auto patch = diff_children(a, b);
    EXPECT_EQ(patch.size(), c.moves);
    for (auto kind : kinds(patch)) EXPECT_EQ(kind, PatchOp::Kind::Move);
    expect_patch_leads_to(a, b);
  }
}

TEST(Diff, InsertsAndRemovesKeyedRowsAroundUntouchedOnes) {
  const auto a = keyed_rows({"a", "b", "c"});
  const auto b = keyed_rows({"x", "a", "c", "y"});
  const auto patch = diff_children(a, b);
  // The comparison fixes the order too: b is removed before x and y are inserted, and a and c
  // cause no operation.
  EXPECT_EQ(kinds(patch), (std::vector{PatchOp::Kind::Remove, PatchOp::Kind::Insert, PatchOp::Kind::Insert}));
  expect_patch_leads_to(a, b);
}

TEST(Diff, OneChangedRowGivesOneTextOperationAtItsPath) {
  std::vector<Node> a, b;
  for (int i = 0; i < 100; ++i) {
    const auto key = std::to_string(i);
    a.push_back(el("button").key(key).child(el("span").text("row " + key)));
    b.push_back(el("button").key(key).child(el("span").text(i == 42 ? "changed" : "row " + key)));
  }
  const auto patch = diff_children(a, b);
  ASSERT_EQ(patch.size(), 1u);
  EXPECT_EQ(patch[0].kind, PatchOp::Kind::SetText);
  // Index 42 is the button among the roots, the first 0 its span, the second 0 the text within the
  // span.
  EXPECT_EQ(patch[0].path, (Path{42, 0, 0}));
  EXPECT_EQ(patch[0].value, "changed");
}

TEST(Diff, AttributesChangeInPlaceAndAnotherTagOrKeyReplaces) {
  std::vector<Node> a;
  a.push_back(el("div").cls("x").attr("title", "t"));
  a.push_back(el("div").text("same"));
  a.push_back(el("div").key("k1"));
  std::vector<Node> b;
  b.push_back(el("div").cls("y"));
  b.push_back(el("span").text("same"));
  b.push_back(el("div").key("k2"));
  // The first pair gives SetAttribute for the class and RemoveAttribute for the title, the second
  // gives Replace for the new tag. The third gives Remove and Insert, because k1 is gone and k2 is
  // new.
  const auto patch = diff_children(a, b);
  // Children are placed first, then each kept child is patched in place.
  EXPECT_EQ(kinds(patch), (std::vector{PatchOp::Kind::Remove, PatchOp::Kind::Insert, PatchOp::Kind::SetAttribute,
                                       PatchOp::Kind::RemoveAttribute, PatchOp::Kind::Replace}));
  expect_patch_leads_to(a, b);
}

TEST(Diff, AListWhoseChildrenAreMostlyNewIsSentWhole) {
  // `nested`: rows are buttons holding a button, which the page's parser
  // would not build from markup.
  const auto list = [](int from, int count, bool nested = false) {
    std::vector<std::string> keys;
    for (int i = from; i < from + count; ++i) keys.push_back(std::to_string(i));
    auto rows = keyed_rows(keys);
    if (nested) {
      // The old key is carried over to the new button, as rows are still to be matched by key.
      for (auto& row : rows) row = el("button").key(*row.key()).child(el("button").text("<&>"));
    }
    std::vector<Node> roots;
    roots.push_back(el("div").cls("list").children(std::move(rows)));
    return roots;
  };
  struct Case {
    std::vector<Node> before, after;
    bool whole;
  };
  // Rows are numbered from the first argument on. Rows 0 to 19 against 11 to 30 share 11 to 19,
  // nine of them, and the list is sent whole; against 10 to 29 they share ten, and it is not.
  const Case cases[] = {
      {list(0, 20), list(100, 20), true},  // all new
      {list(0, 20), list(11, 20), true},   // 9 of 20 kept
      {list(0, 20), list(10, 20), false},  // half kept: rows inserted one by one
      {list(0, 10), list(100, 10), false}, // short lists never
      {list(0, 0), list(0, 30), true},     // a list filling up
      {list(0, 20, true), list(100, 20, true), false},  // markup would not round-trip
  };
  for (const auto& c : cases) {
    const auto patch = diff_children(c.before, c.after);
    // Whole means one ReplaceChildren and nothing beside it.
    const bool whole = patch.size() == 1 && patch[0].kind == PatchOp::Kind::ReplaceChildren;
    EXPECT_EQ(whole, c.whole) << patch_to_json(patch);
    // Whichever form was chosen, the page must end up the same.
    expect_patch_leads_to(c.before, c.after);
  }
}

// With equal keys it is open which row pairs with which, so only the outcome is checked, not the
// operations. The second check goes from unique keys to repeated ones.
TEST(Diff, DuplicateKeysFallBackToOrder) {
  const auto a = keyed_rows({"a", "a", "b"});
  const auto b = keyed_rows({"b", "a", "a", "a"});
  expect_patch_leads_to(a, b);
  const auto c = keyed_rows({"a", "b"});
  expect_patch_leads_to(c, a);
}

TEST(Diff, PatchJsonCarriesTextAsDataNotMarkup) {
  std::vector<Node> a;
  std::vector<Node> b;
  b.push_back(el("div").attr("title", "\"><img src=x onerror=alert(1)>").text("</div>\n\\\x01"));
  // An insert at the root path and index 0, followed by the node's tag, attributes and children.
  // Quotes, the newline, the backslash and the control byte are escaped as JSON requires; angle
  // brackets need no escape inside a string and stay as they are.
  EXPECT_EQ(patch_to_json(diff_children(a, b)),
            R"([["i",[],0,["div",["title","\"><img src=x onerror=alert(1)>"],["</div>\n\\\u0001"]]]])");
}

}  // namespace
}  // namespace vandorelle::ui
