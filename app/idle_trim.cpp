#include "app/idle_trim.hpp"

#include <glib.h>
#include <malloc.h>

namespace vandorelle {

IdleTrim::~IdleTrim() {
  if (source_ != 0) g_source_remove(source_);
}

void IdleTrim::activity() {
  if (source_ != 0) g_source_remove(source_);
  source_ = g_timeout_add_full(
      G_PRIORITY_LOW, static_cast<guint>(delay_.count()),
      [](gpointer data) -> gboolean {
        auto* self = static_cast<IdleTrim*>(data);
        self->source_ = 0;
        trim_now();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

bool IdleTrim::trim_now() {
  if (mallinfo2().fordblks < kIdleTrimWorth) return false;
  malloc_trim(0);
  return true;
}

}  // namespace vandorelle
