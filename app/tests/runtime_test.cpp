/*
 * A runtime is driven here with a counted view function and a sink that records what would go to
 * the page. first_render returns markup and sets the tree that later renders are compared with, so
 * each test calls it first. Later renders run either directly through render_now or, after
 * request_render, from the GLib main loop.
 */
#include "app/ui/runtime.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include "app/tests/page_model.hpp"

namespace vandorelle::ui {
namespace {

struct RecordingSink : PageSink {
  std::vector<std::pair<std::string, std::uint64_t>> calls;
  void apply(std::string json, std::uint64_t ack) override { calls.emplace_back(std::move(json), ack); }
};

// The runtime is declared last because members are initialised in declaration order, and it is
// built from sink and a lambda that reads text and renders.
struct Fixture {
  std::string text = "hello";
  int renders = 0;
  RecordingSink sink;
  Runtime runtime{[this] {
                    ++renders;
                    std::vector<Node> roots;
                    roots.push_back(el("div").child(el("input").attr("value", text).on_input("edit")));
                    return roots;
                  },
                  sink};
};

// Runs what is ready on the default main context. FALSE keeps an iteration from blocking, so the
// loop ends once nothing was dispatched.
void drain_main_loop() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(Runtime, FirstRenderIsMarkupAndAnIdenticalRenderSendsNothing) {
  Fixture f;
  EXPECT_EQ(f.runtime.first_render(), "<div><input value=\"hello\" data-on-input=\"edit\"></div>");
  EXPECT_EQ(f.runtime.render_now(), 0u);
  EXPECT_TRUE(f.sink.calls.empty());
  f.text = "changed";
  EXPECT_EQ(f.runtime.render_now(), 1u);
  ASSERT_EQ(f.sink.calls.size(), 1u);
  // The path [0,0] leads to the input: first root, then its first child.
  EXPECT_EQ(f.sink.calls[0].first, R"([["a",[0,0],"value","changed"]])");
}

TEST(Runtime, RequestsInOneTurnGiveOneRender) {
  Fixture f;
  f.runtime.first_render();
  f.text = "x";
  for (int i = 0; i < 5; ++i) f.runtime.request_render();
  drain_main_loop();
  // One render is the first, the other answers the five requests together.
  EXPECT_EQ(f.renders, 2);
  EXPECT_EQ(f.sink.calls.size(), 1u);
}

TEST(Runtime, AnEditedFieldGetsTheStatesTextAgainAndTheAckOfItsEvent) {
  Fixture f;
  f.runtime.first_render();
  std::vector<std::string> actions;
  // The handler records the event but leaves f.text at "hello", which is how this state refuses
  // the edit.
  f.runtime.set_event_handler([&](const Event& e) { actions.push_back(e.action + "=" + e.value); });
  // The state refuses the edit: the tree stays the same, yet the field must
  // be written back.
  f.runtime.receive(R"({"seq":5,"type":"input","action":"edit","value":"hellox","path":[0,0]})");
  f.runtime.receive("garbage");
  EXPECT_EQ(actions, std::vector<std::string>{"edit=hellox"});
  EXPECT_EQ(f.runtime.render_now(), 1u);
  ASSERT_EQ(f.sink.calls.size(), 1u);
  EXPECT_EQ(f.sink.calls[0].first, R"([["a",[0,0],"value","hello"]])");
  EXPECT_EQ(f.sink.calls[0].second, 5u);
  // The write-back happens once; with no further event, the same tree again sends nothing.
  EXPECT_EQ(f.runtime.render_now(), 0u);
}

}  // namespace
}  // namespace vandorelle::ui
