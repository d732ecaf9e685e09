// The terminal's history over a long session: board lines fed without pacing through the front
// end's append into the terminal of a shown main window, the main loop laying out and drawing
// each append before the next. At 1, 10 and 100 MB it prints the process's RSS and the median
// time of an append (the append and the main loop's work for it) over the last megabyte; the
// view keeps its last lines (the default of the terminal_lines setting), so RSS must stay flat.
// Then one line of a megabyte without a line end, as a board program without line ends sends it:
// laid out by a view that only wraps, and by the terminal, which breaks such a line in its view.
//   terminal_history_bench [MB]          (default 100)
// Exit status 1 when RSS after the whole feed is more than 30 MB above the start.
#include <gtkmm.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "core/app_state.h"
#include "core/monitor/frontend.h"
#include "core/settings.h"
#include "core_reset.h"
#include "gui/gtk_frontend.h"
#include "gui/gui.h"
#include "gui/main_window.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr double MB = 1024.0 * 1024.0;
constexpr double RSS_GROWTH_MAX_MB = 30;

double rss_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / MB;
}

double us_since(Clock::time_point t) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t).count();
}

// The main thread's CPU time: the waits for the main loop to go quiet are not the append's cost.
double cpu_us() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

void drain_events() {
  while (gtk_events_pending()) gtk_main_iteration();
}

// The main loop until the process has been idle for a moment: what is queued is laid out.
void settle() {
  for (int quiet = 0; quiet < 3;) {
    if (gtk_events_pending()) {
      drain_events();
      quiet = 0;
    } else {
      g_usleep(2000);
      ++quiet;
    }
  }
}

std::string board_lines(std::size_t bytes) {
  std::string text;
  char line[80];
  for (unsigned long n = 0; text.size() < bytes; ++n) {
    std::snprintf(line, sizeof line, "count %08lu: the board program prints without a pause ...\r\n", n);
    text += line;
  }
  return text;
}

// A megabyte without a line end, in the pieces a frame of the wire brings (about 700 bytes),
// into view; the CPU time of each append and of the layout after it.
struct LongLine {
  double total_s = 0;
  double first_us = 0;  // the median of the first 10 appends
  double last_us = 0;   // the median of the last 10
};

template <typename Append>
LongLine feed_long_line(std::size_t bytes, Append append) {
  const std::string piece(700, 'x');
  std::vector<double> us;
  const auto t0 = Clock::now();
  for (std::size_t done = 0; done < bytes; done += piece.size()) {
    const double t = cpu_us();
    append(piece);
    settle();
    us.push_back(cpu_us() - t);
  }
  LongLine r;
  r.total_s = us_since(t0) / 1e6;
  r.first_us = median(std::vector<double>(us.begin(), us.begin() + std::min<std::size_t>(10, us.size())));
  r.last_us = median(std::vector<double>(us.end() - std::min<std::size_t>(10, us.size()), us.end()));
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const double total_mb = argc > 1 && std::atof(argv[1]) > 0 ? std::atof(argv[1]) : 100;
  int gargc = 0;
  char** gargv = nullptr;
  if (!gtk_open_display(&gargc, &gargv)) {
    std::fprintf(stderr, "terminal_history_bench: cannot open the display\n");
    return 1;
  }
  reset_core();
  GtkFrontend fe;
  set_frontend(&fe);
  MainWindow* window = &gui().open_main();
  window->build(MainForm::Terminal);
  window->show();
  session().terminal.active = true;
  settle();

  const double start_rss = rss_mb();
  std::printf("terminal history: %.0f MB of board lines fed without pacing, %ld lines kept\n", total_mb,
              TERMINAL_LINES.fallback);
  std::printf("%10s %10s %12s %14s %12s\n", "fed", "RSS", "RSS growth", "append med", "view lines");
  std::printf("%7.0f MB %7.1f MB %9.1f MB %14s %12d\n", 0.0, start_rss, 0.0, "-",
              term_view()->get_buffer()->get_line_count());

  const std::string chunk = board_lines(16 * 1024);
  std::vector<double> last_mb_us;
  double fed = 0;
  double final_rss = start_rss;
  for (double checkpoint : {1.0, 10.0, 100.0, total_mb}) {
    if (checkpoint > total_mb || checkpoint <= fed / MB) continue;
    while (fed < checkpoint * MB) {
      const auto t = Clock::now();
      fe.append_view(View::Terminal, chunk);
      drain_events();
      if (fed >= (checkpoint - 1) * MB) last_mb_us.push_back(us_since(t));
      fed += static_cast<double>(chunk.size());
    }
    settle();
    final_rss = rss_mb();
    std::printf("%7.0f MB %7.1f MB %9.1f MB %11.1f us %12d\n", fed / MB, final_rss, final_rss - start_rss,
                median(last_mb_us), term_view()->get_buffer()->get_line_count());
    last_mb_us.clear();
  }

  // One line of a megabyte: a view that only wraps lays the whole paragraph out at each append.
  const std::size_t long_bytes = 1 << 20;
  Gtk::Window plain_window;
  Gtk::ScrolledWindow plain_scroller;
  Gtk::TextView plain;
  plain.set_wrap_mode(Gtk::WRAP_CHAR);
  plain.set_editable(false);
  plain_scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  plain_scroller.add(plain);
  plain_window.add(plain_scroller);
  plain_window.set_default_size(600, 400);
  plain_window.show_all();
  settle();
  std::printf(
      "one line of 1 MB without a line end, in appends of 700 bytes (CPU time of an append with its "
      "layout):\n");
  const std::size_t wrap_only_bytes = 128 * 1024;  // beyond this the wrapping view takes minutes
  const LongLine wrapped = feed_long_line(wrap_only_bytes, [&](const std::string& piece) {
    plain.get_buffer()->insert(plain.get_buffer()->end(), piece);
  });
  std::printf("  wrap only:      %4zu KB in %6.1f s, first appends %9.1f us, last %9.1f us\n",
              wrap_only_bytes / 1024, wrapped.total_s, wrapped.first_us, wrapped.last_us);
  window->terminal()->clear();
  const LongLine broken =
      feed_long_line(long_bytes, [&](const std::string& piece) { fe.append_view(View::Terminal, piece); });
  std::printf("  terminal (line broken at %d): %4zu KB in %6.1f s, first appends %9.1f us, last %9.1f us\n",
              TERMINAL_LINE_BREAK, long_bytes / 1024, broken.total_s, broken.first_us, broken.last_us);
  // The same megabyte at once, as a flood hands it over.
  plain.get_buffer()->set_text("");
  window->terminal()->clear();
  settle();
  const std::string megabyte(long_bytes, 'y');
  auto t = Clock::now();
  plain.get_buffer()->insert(plain.get_buffer()->end(), megabyte);
  settle();
  const double plain_once_s = us_since(t) / 1e6;
  t = Clock::now();
  fe.append_view(View::Terminal, megabyte);
  settle();
  const double pane_once_s = us_since(t) / 1e6;
  std::printf("  1 MB in one append, laid out: wrap only %.2f s, terminal %.2f s\n", plain_once_s,
              pane_once_s);

  std::printf("goal: RSS after %.0f MB at most %.0f MB above the start: %s\n", total_mb, RSS_GROWTH_MAX_MB,
              final_rss - start_rss <= RSS_GROWTH_MAX_MB ? "met" : "NOT MET");
  session().terminal.active = false;
  gui().close_main();
  set_frontend(nullptr);
  return final_rss - start_rss <= RSS_GROWTH_MAX_MB ? 0 : 1;
}
