#include "core/cancellation.hpp"

#include <sys/eventfd.h>

#include <cstdint>

namespace vandorelle::core {

Cancellation::Cancellation() : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void Cancellation::cancel() {
  if (cancelled_.exchange(true)) return;
  const std::uint64_t one = 1;
  // Nobody reads the counter, so the write cannot fail for a full counter;
  // without an eventfd a waiter still sees `cancelled()` at its next look.
  if (event_.valid()) (void)::write(event_.get(), &one, sizeof one);
}

}  // namespace vandorelle::core
