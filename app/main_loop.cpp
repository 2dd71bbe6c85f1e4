/*
 * Hands closures to a GLib main context as one-shot sources, and can block the caller until one
 * has run.
 */
#include "app/main_loop.hpp"

#include <future>

#include <glib.h>

namespace vandorelle {

void post_to_main_loop(std::function<void()> work, GMainContext* context) {
  using Work = std::function<void()>;
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority, where busier sources could hold the work back.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
  g_source_attach(source, context != nullptr ? context : g_main_context_default());
  // The context holds its own reference once attached, so ours is dropped.
  g_source_unref(source);
}

void run_on_main_loop(std::function<void()> work) {
  std::promise<void> done;
  auto finished = done.get_future();
  // The captured locals stay valid because this call waits below until `work` is done.
  post_to_main_loop([&] {
    work();
    done.set_value();
  });
  finished.wait();
}

}  // namespace vandorelle
