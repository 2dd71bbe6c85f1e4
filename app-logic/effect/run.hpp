#pragma once
// The effect runner: carries out one effect on the calling worker thread and
// yields the one application message that answers it. Nothing fails out of
// it: every failure, an exception included, becomes part of the answer.

#include <functional>

#include "app-logic/effect/effect.hpp"
#include "app-logic/effect/services.hpp"
#include "app-logic/state/message.hpp"

namespace vandorelle::app_logic::effect {

state::Message run_effect(Effect effect, Services& services);

// Runs the effect on a detached thread of its own and hands its answer to
// `post` (which forwards it to the main loop). `post` is called exactly once.
void spawn_effect(Effect effect, Services services, std::function<void(state::Message)> post);

// The effect's answer when it failed with `text` as a whole (an exception):
// its failure case, or for answers without one (the debounce, the attachment
// dialog, the folder list) the answer that changes least.
state::Message failure_answer(const Effect& effect, std::string text);

}  // namespace vandorelle::app_logic::effect
