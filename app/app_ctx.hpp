#pragma once
// The only road by which the application state changes and effects reach the
// outside. `dispatch` runs `update` on the main thread and starts every
// effect it returns, in list order, each on a worker thread of its own; each
// effect's one answer comes back to the main loop and is dispatched there,
// one answer at a time. Dispatches never nest: one asked for while `update`
// runs is queued behind it on the main loop.

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app-logic/effect/effect.hpp"
#include "app-logic/state/message.hpp"
#include "app-logic/state/vandorelle.hpp"

typedef struct _GMainContext GMainContext;

namespace vandorelle {

using app_logic::effect::Effect;
using app_logic::effect::Effects;
using app_logic::state::Message;
using app_logic::state::Vandorelle;

namespace ui {

// Owns the one state value; lives on the main thread. Listeners run after
// every dispatch, whether `update` changed anything or not.
class StateCell {
 public:
  using Listener = std::function<void(const Vandorelle&)>;

  explicit StateCell(Vandorelle state) : state_(std::move(state)) {}
  const Vandorelle& get() const { return state_; }
  void subscribe(Listener listener) { listeners_.push_back(std::move(listener)); }

  // Runs `update`; none (and `message` untouched) when called from inside
  // `update` itself.
  std::optional<Effects> update(Message& message);
  void notify() const;

 private:
  Vandorelle state_;
  bool updating_ = false;
  std::vector<Listener> listeners_;
};

using StateHandle = std::shared_ptr<StateCell>;

// Starts one effect on a worker of its own and hands its answer to `post`
// exactly once (from that worker).
using Spawner = std::function<void(Effect, std::function<void(Message)> post)>;

// The sending end of the effects: a cheap shared handle. Answers are
// dispatched on the main context against the state it was bound to; once
// closed (the program ends), effects are no longer started and late answers
// are dropped.
class EffectSender {
 public:
  EffectSender(Spawner spawner, GMainContext* context);
  void bind(const StateHandle& state);
  void send(Effect effect) const;
  // From any thread: dispatches `message` on the main context, after the
  // messages posted before it.
  void post(Message message) const;
  void close() const;

 private:
  struct Channel;
  explicit EffectSender(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
  std::shared_ptr<Channel> channel_;
};

struct AppCtx {
  StateHandle state;
  EffectSender effects;
  void dispatch(Message message) const;
};

}  // namespace ui

// Boots the state with the keyring as secret store and the real effect
// runner; start-up effects are started in the order boot lists them.
ui::AppCtx boot_with_dispatcher();
// The same from an already booted state and another spawner (tests, bench).
ui::AppCtx boot_with_dispatcher(std::pair<Vandorelle, Effects> booted, ui::Spawner spawner,
                                GMainContext* context = nullptr);

void dispatch(const ui::StateHandle& state, ui::EffectSender effects, Message message);

}  // namespace vandorelle
