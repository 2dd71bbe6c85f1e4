/*
 * Carries messages into the state and effects out to workers. `dispatch` runs a message through
 * `StateCell::update`, passes each effect it returns to the spawner, then calls the listeners. An
 * answer comes back through `EffectSender::post`, which queues another `dispatch` on the main
 * context. Copies of an `EffectSender` share one `Channel`, so `bind` or `close` on one copy acts
 * for them all.
 */
#include "app/app_ctx.hpp"

#include <atomic>

#include <glib.h>

#include "app-logic/effect/run.hpp"
#include "app/desktop_gtk.hpp"
#include "app/main_loop.hpp"
#include "config/secret_store.hpp"

namespace vandorelle {
namespace ui {

std::optional<Effects> StateCell::update(Message& message) {
  // Returns before `message` is moved from, so `dispatch` still has it whole and can queue it
  // again.
  if (updating_) return std::nullopt;
  updating_ = true;
  // Clears the flag on every way out, an exception included; a flag left set would turn all later
  // updates away.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{updating_};
  return state_.update(std::move(message));
}

void StateCell::notify() const {
  for (const Listener& listener : listeners_) listener(state_);
}

struct EffectSender::Channel {
  Spawner spawner;
  GMainContext* context;
  // Weak, so that senders held by running workers don't keep the state alive; `post` drops an
  // answer whose state is gone.
  std::weak_ptr<StateCell> state;  // touched on the main thread only
  std::atomic<bool> closed{false};

  ~Channel() { g_main_context_unref(context); }
};

EffectSender::EffectSender(Spawner spawner, GMainContext* context)
    : channel_(std::make_shared<Channel>(
          std::move(spawner), g_main_context_ref(context != nullptr ? context : g_main_context_default()))) {}

void EffectSender::bind(const StateHandle& state) { channel_->state = state; }

void EffectSender::send(Effect effect) const {
  if (channel_->closed.load()) return;
  channel_->spawner(std::move(effect), [sender = *this](Message answer) { sender.post(std::move(answer)); });
}

void EffectSender::post(Message message) const {
  post_to_main_loop(
      [channel = channel_, message = std::move(message)]() mutable {
        // Asked here and not when queueing, since `close` may come while the message waits.
        if (channel->closed.load()) return;
        if (auto state = channel->state.lock()) dispatch(state, EffectSender(channel), std::move(message));
      },
      channel_->context);
}

void EffectSender::close() const { channel_->closed.store(true); }

void AppCtx::dispatch(Message message) const { vandorelle::dispatch(state, effects, std::move(message)); }

}  // namespace ui

void dispatch(const ui::StateHandle& state, ui::EffectSender effects, Message message) {
  auto started = state->update(message);
  if (!started) {
    effects.post(std::move(message));
    return;
  }
  for (Effect& effect : *started) effects.send(std::move(effect));
  state->notify();
}

ui::AppCtx boot_with_dispatcher(std::pair<Vandorelle, Effects> booted, ui::Spawner spawner, GMainContext* context) {
  ui::AppCtx ctx{std::make_shared<ui::StateCell>(std::move(booted.first)),
                 ui::EffectSender(std::move(spawner), context)};
  // Comes before the first send: an answer handled while unbound would find no state and be
  // dropped.
  ctx.effects.bind(ctx.state);
  for (Effect& effect : booted.second) ctx.effects.send(std::move(effect));
  return ctx;
}

ui::AppCtx boot_with_dispatcher() {
  config::secret_store::SecretStoreHandle secrets = config::secret_store::KeyringSecretStore::shared();
  app_logic::effect::Services services{secrets, make_gtk_desktop()};
  return boot_with_dispatcher(Vandorelle::boot(secrets), [services](Effect effect, std::function<void(Message)> post) {
    app_logic::effect::spawn_effect(std::move(effect), services, std::move(post));
  });
}

}  // namespace vandorelle
