// The trim behind give_back_memory.

#include "app-logic/state/memory.hpp"

#include <malloc.h>

namespace vandorelle::app_logic::state {

bool give_back_memory(std::size_t dropped_messages) {
  if (dropped_messages < kTrimAfterMessages) return false;
  malloc_trim(0);
  return true;
}

}  // namespace vandorelle::app_logic::state
