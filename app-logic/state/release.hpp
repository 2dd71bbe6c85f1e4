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

// Lets go of `object`, shared with other holders or not, which holds about
// `items` strings or messages. When that is few, here; else the release
// thread takes this reference and frees the object once it is the last
// holder (a view still showing a list lets go at its next render). With
// `give_back` and items reaching the trim threshold, freed heap is then
// returned to the system there (see give_back_memory).
void release_shared(std::shared_ptr<const void> object, std::size_t items, bool give_back = false);

// The same for an object held by value, moved out of the caller.
template <typename T>
void release(T&& object, std::size_t items, bool give_back = false) {
  if (items < kReleaseElsewhereFrom) {
    [[maybe_unused]] std::decay_t<T> dropped = std::forward<T>(object);
    return;
  }
  release_shared(std::make_shared<const std::decay_t<T>>(std::forward<T>(object)), items, give_back);
}

// Waits until the release thread has looked at everything handed to it so
// far and freed what it alone holds (tests and benches).
void wait_for_releases();

}  // namespace vandorelle::app_logic::state
