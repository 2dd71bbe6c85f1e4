#pragma once
// Letting big objects go off the UI thread. Freeing tens of thousands of
// strings or messages takes milliseconds the UI thread would rather spend on
// the next frame, so they are destroyed on one thread kept for it, which
// also gives freed heap back to the system where asked.

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "app-logic/state/memory.hpp"

namespace vandorelle::app_logic::state {

// Objects of fewer items than this are destroyed where they are let go:
// handing them over would cost about as much as freeing them.
inline constexpr std::size_t kReleaseElsewhereFrom = 1'000;

// Destroys `object` on the release thread; with `give_back`, then returns
// freed heap to the system there (see give_back_memory).
void release_elsewhere(std::shared_ptr<void> object, bool give_back);

// Lets go of `object`, which holds about `items` strings or messages: here
// when that is few, else on the release thread. `give_back` as above, taken
// only when `items` reaches the trim threshold.
template <typename T>
void release(T&& object, std::size_t items, bool give_back = false) {
  if (items < kReleaseElsewhereFrom) {
    [[maybe_unused]] std::decay_t<T> dropped = std::forward<T>(object);
    return;
  }
  release_elsewhere(std::make_shared<std::decay_t<T>>(std::forward<T>(object)), give_back && items >= kTrimAfterMessages);
}

// Waits until everything handed to the release thread so far is destroyed
// (tests and benches).
void wait_for_releases();

}  // namespace vandorelle::app_logic::state
