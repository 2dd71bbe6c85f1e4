#pragma once
// Calling into the page from tests and benchmarks: a function body run by the
// engine (a promise it returns is awaited), and the body that lets two frames
// of the page go by, so that what is read or clicked next is laid out and
// drawn as a user would see it.

#include <cstdio>

#include <webkit2/webkit2.h>

namespace vandorelle::ui::testing {

inline constexpr const char* kTwoFrames =
    "for (let i = 0; i < 2; ++i) await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));";

// Starts `body` in the page; `*done` turns true once it has ended. A failing
// call is printed, not thrown: callers wait on `*done` either way.
inline void start_page_call(WebKitWebView* view, const char* body, bool* done) {
  webkit_web_view_call_async_javascript_function(
      view, body, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value != nullptr) g_object_unref(value);
        if (error != nullptr) {
          std::fprintf(stderr, "page call failed: %s\n", error->message);
          g_error_free(error);
        }
        *static_cast<bool*>(data) = true;
      },
      done);
}

}  // namespace vandorelle::ui::testing
