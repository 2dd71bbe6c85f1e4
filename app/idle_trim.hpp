#pragma once
// Gives the C heap's free pages back to the system once the program has
// settled. Effects run on threads of their own, each allocating in its own
// malloc arena; what they free (a cached load's rows, a sync's buffers)
// stays resident in those arenas until trimmed: about 20 MB after a cached
// load of 100,000 messages. After a big list was replaced that garbage is
// given back as soon as the list is drawn, not only once things are quiet.

#include <chrono>
#include <cstddef>
#include <map>

#include "app-logic/state/vandorelle.hpp"

namespace vandorelle {

inline constexpr std::chrono::milliseconds kIdleTrimDelay{2000};
// Below this much free heap a trim would not be worth its walk of the arenas.
inline constexpr std::size_t kIdleTrimWorth = 8u << 20;

class IdleTrim {
 public:
  explicit IdleTrim(std::chrono::milliseconds delay = kIdleTrimDelay) : delay_(delay) {}
  ~IdleTrim();
  IdleTrim(const IdleTrim&) = delete;
  IdleTrim& operator=(const IdleTrim&) = delete;

  // After a dispatch: the trim runs once no dispatch came for the delay.
  void activity();
  // After a dispatch that replaced a big list: the trim runs once the loop
  // has done its more urgent work (the render the dispatch asked for).
  void soon();
  // The trim itself: true when there was enough free heap to trim.
  static bool trim_now();

 private:
  // A source's callback: the source is done, then the trim runs.
  template <unsigned IdleTrim::*Source>
  static int trim_once(void* data);

  std::chrono::milliseconds delay_;
  unsigned source_ = 0;
  unsigned soon_source_ = 0;
};

// Tells when an account's message lists were replaced by a big new one (a
// load's answer, read on a worker thread), as opposed to edited in place.
class ListWatch {
 public:
  // Whether, since the last call, some account's list was replaced by one
  // of at least `messages` messages.
  bool replaced_big_list(const app_logic::state::Vandorelle& state, std::size_t messages);

 private:
  std::map<core::Uuid, const void*> seen_;  // each account's list storage
};

}  // namespace vandorelle
