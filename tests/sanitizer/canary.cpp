// Faults planted on purpose, one per argument, to show that the sanitizer build still catches
// what it is for: each run must fail. "toolkit-leak" leaks from inside a GLib main-loop
// callback, where our handlers run, so a suppression broad enough to hide our own leaks there
// fails this check.
#include <glib.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

char* volatile g_sink;

gboolean leak_in_callback(gpointer) {
  g_sink = g_strdup("a string nobody frees");
  g_sink = nullptr;
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string what = argv[1];
  if (what == "leak") {
    g_sink = new char[64];
    g_sink = nullptr;
  } else if (what == "overflow") {
    volatile std::size_t past = 9;
    char* buf = new char[8];
    std::memset(buf, 'x', past);
    std::printf("%c\n", buf[0]);
    delete[] buf;
  } else if (what == "ub") {
    volatile int big = INT_MAX;
    std::printf("%d\n", big + argc);
  } else if (what == "toolkit-leak") {
    g_idle_add(leak_in_callback, nullptr);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  } else {
    return 2;
  }
  return 0;
}
