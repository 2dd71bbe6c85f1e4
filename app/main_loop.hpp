#pragma once
// Running work on the main loop from any thread.

#include <functional>

typedef struct _GMainContext GMainContext;

namespace vandorelle {

// Queues `work` on `context` (the default main context when null); it runs
// there, after work queued before it. Never on the calling thread, unlike
// g_main_context_invoke, which runs it at once on a worker that manages to
// acquire the context while the main loop does not hold it.
void post_to_main_loop(std::function<void()> work, GMainContext* context = nullptr);

// Runs `work` on the main loop and waits for it (from a worker thread only).
void run_on_main_loop(std::function<void()> work);

}  // namespace vandorelle
