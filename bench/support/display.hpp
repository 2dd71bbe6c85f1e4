#pragma once
// GTK on the display, or the benchmark run again through
// tests/support/with-xvfb when there is none. Needs VANDORELLE_SUPPORT_DIR.

#include <cstdio>
#include <vector>

#include <gtk/gtk.h>
#include <unistd.h>

namespace vandorelle::bench {

// False when there is no display even under Xvfb; `name` goes in the message.
inline bool init_display(int& argc, char**& argv, const char* name) {
  if (gtk_init_check(&argc, &argv)) return true;
  if (g_getenv("VANDORELLE_BENCH_UNDER_XVFB") == nullptr) {
    g_setenv("VANDORELLE_BENCH_UNDER_XVFB", "1", TRUE);
    std::vector<char*> args{const_cast<char*>(VANDORELLE_SUPPORT_DIR "/with-xvfb")};
    args.insert(args.end(), argv, argv + argc);
    args.push_back(nullptr);
    execv(args[0], args.data());
  }
  std::fprintf(stderr, "%s needs a display: run it through tests/support/with-xvfb\n", name);
  return false;
}

}  // namespace vandorelle::bench
