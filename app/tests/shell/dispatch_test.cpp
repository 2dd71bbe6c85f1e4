/*
 * Checks the dispatcher that joins the state to its effects and to a GLib main context. A
 * dispatched message updates the state, notifies subscribers and hands the resulting effects to a
 * spawner; answers come back through a post function and are applied when the context runs. The
 * spawner here only records, so a test decides when an answer arrives and from which thread. The
 * fixture owns a private context, and nothing queued on it runs until the test iterates it.
 */
#include <gtest/gtest.h>

#include <thread>

#include <glib.h>

#include "app-logic/tests/support/fakes.hpp"
#include "app/app_ctx.hpp"

namespace vandorelle {
namespace {

using app_logic::testing::effect_names;
using app_logic::testing::MemorySecretStore;
using app_logic::testing::RecordingOutside;
using app_logic::testing::test_account;

// Records the effects it is asked to start and keeps their answer posts.
struct RecordingSpawner {
  // Both vectors grow together, so posts[i] answers the i-th effect started, until a test clears
  // one of them.
  std::vector<std::string> started;
  std::vector<std::function<void(Message)>> posts;

  ui::Spawner spawner() {
    // The function keeps a pointer to this recorder, which must therefore outlive the context that
    // uses it.
    return [this](Effect effect, std::function<void(Message)> post) {
      started.emplace_back(debug_name(effect));
      posts.push_back(std::move(post));
    };
  }
};

class Dispatch : public ::testing::Test {
 protected:
  // The order matters: effects are closed first so that late answers are dropped, then the AppCtx
  // goes while its main context still exists, and leftover sources run before the context is
  // released. A test that never booted has no ctx_ to close.
  ~Dispatch() override {
    if (ctx_) ctx_->effects.close();
    ctx_.reset();
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_unref(context_);
  }

  void boot(std::vector<core::model::Account> accounts, std::shared_ptr<app_logic::state::Outside> outside = nullptr) {
    config::AppConfig initial;
    initial.accounts = std::move(accounts);
    // The accounts reach the state through a saved config file, as boot_with takes a store and not
    // a config.
    const config::ConfigStore store(dir_.path() / "config.json");
    (void)store.save(initial);
    auto booted = Vandorelle::boot_with(store, std::make_shared<MemorySecretStore>(),
                                        outside ? outside : std::make_shared<RecordingOutside>());
    // The names must be taken now, because the next line moves the booted pair away.
    boot_effects_ = effect_names(booted.second);
    ctx_ = boot_with_dispatcher(std::move(booted), spawner_.spawner(), context_);
    // Subscribing after start-up leaves notified_ to count only what the test itself causes.
    ctx_->state->subscribe([this](const Vandorelle&) { ++notified_; });
  }

  // Runs the private main context until `done` holds (or nothing is left to run).
  template <typename Done>
  void run_until(Done done) {
    // A pass may block until a source is ready, so an answer from another thread is waited for
    // without spinning.
    for (int i = 0; i < 1000 && !done(); ++i) g_main_context_iteration(context_, TRUE);
  }

  vandorelle::testing::TempDir dir_;
  GMainContext* context_ = g_main_context_new();
  RecordingSpawner spawner_;
  std::optional<ui::AppCtx> ctx_;
  std::vector<std::string> boot_effects_;
  int notified_ = 0;
};

TEST_F(Dispatch, StartUpEffectsStartInBootOrderThenDispatchedOnesInUpdateOrder) {
  boot({test_account("One", "one@example.org"), test_account("Two", "two@example.org")});
  ASSERT_FALSE(boot_effects_.empty());
  EXPECT_EQ(spawner_.started, boot_effects_);

  // Forgets the start-up effects, so that only those of RefreshAll are compared.
  spawner_.started.clear();
  // A second state with equal accounts gets the same message directly. The effects its update
  // returns are the expected order.
  app_logic::testing::Booted twin({test_account("One", "one@example.org"), test_account("Two", "two@example.org")});
  const auto expected = effect_names(twin.send(Message::RefreshAll{}));
  ctx_->dispatch(Message::RefreshAll{});
  EXPECT_EQ(spawner_.started, expected);
}

TEST_F(Dispatch, EveryDispatchNotifiesEvenWhenNothingChanged) {
  boot({});
  // With no accounts, neither booting nor a Tick starts an effect, yet both ticks must reach the
  // subscriber.
  ctx_->dispatch(Message::Tick{});
  ctx_->dispatch(Message::Tick{});
  EXPECT_EQ(notified_, 2);
  EXPECT_TRUE(spawner_.started.empty());
}

TEST_F(Dispatch, AnswersAreAppliedOnTheMainLoopInTheOrderTheyArrive) {
  boot({test_account("One", "one@example.org"), test_account("Two", "two@example.org")});
  const auto main_thread = std::this_thread::get_id();
  std::vector<std::thread::id> applied_on;
  ctx_->state->subscribe([&](const Vandorelle&) { applied_on.push_back(std::this_thread::get_id()); });
  // Two answers from workers, the later-started effect's first.
  const auto first = spawner_.posts.at(0);
  const auto second = spawner_.posts.at(1);
  // Each thread is joined before the next starts, which fixes the arrival order: 1 is posted
  // first, then 0, so account 0 ends up selected.
  std::thread([&] { second(Message::SelectAccount{1}); }).join();
  std::thread([&] { first(Message::SelectAccount{0}); }).join();
  EXPECT_TRUE(applied_on.empty());  // nothing applied on the workers
  run_until([&] { return applied_on.size() == 2; });
  ASSERT_EQ(applied_on.size(), 2u);
  for (const auto& id : applied_on) EXPECT_EQ(id, main_thread);
  EXPECT_EQ(ctx_->state->get().selected_account, 0u);  // the answer that arrived last
}

// An outside action that dispatches from inside update, which must not nest.
class DispatchingOutside final : public app_logic::state::Outside {
 public:
  std::expected<void, std::string> open_uri(const std::string&) override {
    // The selection is read on both sides of the inner dispatch. A nested update would already
    // have changed it to 1 by the second read.
    seen_during = ctx->state->get().selected_account;
    ctx->dispatch(Message::SelectAccount{1});
    seen_after = ctx->state->get().selected_account;
    return {};
  }
  void forget_token(const core::Uuid&) override {}
  std::int64_t now_unix() const override { return 1'700'000'000; }

  // Set by the test after boot, since the AppCtx does not exist before, and needed before a link
  // is opened.
  ui::AppCtx* ctx = nullptr;
  std::optional<std::size_t> seen_during, seen_after;
};

TEST_F(Dispatch, ADispatchFromInsideUpdateIsQueuedNotNested) {
  auto outside = std::make_shared<DispatchingOutside>();
  boot({test_account("One", "one@example.org"), test_account("Two", "two@example.org")}, outside);
  outside->ctx = &*ctx_;
  // Starts from account 0, so that the queued change to 1 can be seen.
  ctx_->dispatch(Message::SelectAccount{0});
  ctx_->dispatch(Message::OpenLink{"https://example.org/"});
  EXPECT_EQ(outside->seen_after, outside->seen_during);
  // The outer dispatch has returned and the queued message is still waiting for the main context
  // to run.
  EXPECT_EQ(ctx_->state->get().selected_account, 0u);
  run_until([&] { return ctx_->state->get().selected_account == 1u; });
  EXPECT_EQ(ctx_->state->get().selected_account, 1u);
}

TEST_F(Dispatch, AClosedSenderStartsNothingAndDropsLateAnswers) {
  boot({test_account("One", "one@example.org")});
  // Copied before the close, like the post function a worker still holds when the app shuts down.
  const auto post = spawner_.posts.at(0);
  const std::size_t started = spawner_.started.size();
  ctx_->effects.close();
  ctx_->dispatch(Message::RefreshAll{});
  EXPECT_EQ(spawner_.started.size(), started);
  // Read after the dispatch above, so a notification from that one does not count.
  const int before = notified_;
  // Tick suits this check because it notifies even when it changes nothing; had it been applied,
  // notified_ would have grown.
  std::thread([&] { post(Message::Tick{}); }).join();
  while (g_main_context_iteration(context_, FALSE)) {
  }
  EXPECT_EQ(notified_, before);
}

}  // namespace
}  // namespace vandorelle
