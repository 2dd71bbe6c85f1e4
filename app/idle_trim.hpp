#pragma once
// Gives the C heap's free pages back to the system once the program has
// settled. Effects run on threads of their own, each allocating in its own
// malloc arena; what they free (a cached load's rows, a sync's buffers)
// stays resident in those arenas until trimmed: about 20 MB after a cached
// load of 100,000 messages.

#include <chrono>
#include <cstddef>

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
  // The trim itself: true when there was enough free heap to trim.
  static bool trim_now();

 private:
  std::chrono::milliseconds delay_;
  unsigned source_ = 0;
};

}  // namespace vandorelle
