#pragma once
// Giving freed heap back to the system after a big message list went away.
// glibc keeps freed memory for reuse; a list loaded on a worker thread lives
// in that thread's arena, so the UI thread never reuses it and the resident
// size would stay at its peak after a large account is replaced or removed.

#include <cstddef>

namespace vandorelle::app_logic::state {

// Smaller lists are let go without a trim: a trim walks the whole heap, a
// cost the UI thread should pay rarely.
inline constexpr std::size_t kTrimAfterMessages = 5'000;

// Returns freed heap to the system when `dropped_messages` reaches
// kTrimAfterMessages; whether it did.
bool give_back_memory(std::size_t dropped_messages);

}  // namespace vandorelle::app_logic::state
