#pragma once
// Owning pointers for GMime's reference-counted objects and g_malloc'd
// text, and the library's one-time start.

#include <gmime/gmime.h>

#include <memory>
#include <mutex>

namespace vandorelle::providers {

struct GUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, GUnref>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFree>;

inline void init_gmime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

}  // namespace vandorelle::providers
