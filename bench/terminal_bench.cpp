// The terminal at the line's full rate: a board program that prints without pause sends
// 3491 bytes/s, and the loader must show it cheaply however much text the view already holds
// (it keeps its last 10,000 lines, so a long session stays at that). For each amount of earlier text the
// bench fills the view, lets it settle, then feeds a pseudo-terminal at the wire's rate for a while and
// prints the loader's CPU share (the whole process but the writer, and its main thread alone), the cost of
// each append, and the frames the main window drew (each one's layout phase apart from its paint). The line
// is read as the program reads it: when its descriptor is readable, and while the terminal's frame runs no
// more often than it ends.
// Each amount runs twice: as it is, and with the terminal's Timestamps and a live log on (the log's
// bytes are checked against what was sent). Last, a find over the kept 10,000 lines: the time from
// the search to the view drawn with every match highlighted, for a needle found once and for one
// found on every line.
// The window is as the program opens it (the board's picture's size, which the terminal form keeps);
// the bench prints how many columns and lines its view shows. A board line wider than the view wraps,
// and a wrapped line costs more to lay out: TERMINAL_BENCH_WIDTH narrows the window to show by how much.
//   terminal_bench [seconds per run] [earlier MB ...]    (default: 10 s, 1 and 20 MB)
//   TERMINAL_BENCH_ROUNDS=N   each pair of runs N times, taking turns, and the median CPU shares
//                             (a shared machine's CPU share varies by a third from run to run)
//   TERMINAL_BENCH_WIDTH=PX   the window this many pixels wide (600: the terminal's least width)
#include <gtkmm.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "core/app_state.h"
#include "core/monitor/frontend.h"
#include "core/monitor/terminal_log.h"
#include "core/term_stamp.h"
#include "core/serial/port.h"
#include "core_reset.h"
#include "gui/gtk_frontend.h"
#include "gui/gui.h"
#include "gui/find_bar.h"
#include "gui/main_window.h"
#include "pty_pair.h"

using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double thread_cpu_s(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double process_cpu_s() { return thread_cpu_s(CLOCK_PROCESS_CPUTIME_ID); }

// The GTK front end, with the time of every append to the terminal noted.
class TimingFrontend : public GtkFrontend {
 public:
  bool append_view(View view, std::string_view text) override {
    auto t0 = Clock::now();
    bool shown = GtkFrontend::append_view(view, text);
    if (timing) {
      append_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      appended += text.size();
    }
    if (counting && view == View::Terminal) received += text.size();
    return shown;
  }
  bool append_feed(View view, const FeedText& text) override {
    auto t0 = Clock::now();
    bool shown = GtkFrontend::append_feed(view, text);
    if (timing) {
      append_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      appended += text.text.size();
    }
    if (counting && view == View::Terminal) {
      stamps += text.stamps.size();
      received += text.text.size() - text.stamps.size() * STAMP_LENGTH;
    }
    return shown;
  }
  std::size_t stamps = 0;
  bool timing = false;
  std::vector<double> append_us;
  std::size_t appended = 0;
  // Every byte the terminal took since counting began (the view itself keeps only its last lines).
  bool counting = false;
  std::size_t received = 0;
};

// One line of a board program's output: a counter and some text, 64 bytes with its line end.
std::string board_line(unsigned long n) {
  char line[80];
  std::snprintf(line, sizeof line, "count %08lu: the board program prints without a pause ...\r\n", n);
  return line;
}

// Writes board lines to the pty master at the wire's rate, a few bytes every 2 ms, as a UART
// hands them on.
class WireWriter {
 public:
  explicit WireWriter(int fd) : fd_(fd) {}
  void start() {
    stop_ = false;
    thread_ = std::thread([this] { run(); });
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  double cpu_s() const { return cpu_s_; }
  std::size_t sent() const { return sent_; }

 private:
  void run() {
    pthread_setname_np(pthread_self(), "wire-writer");
    clockid_t me;
    pthread_getcpuclockid(pthread_self(), &me);
    auto t0 = Clock::now();
    std::string pending;
    unsigned long n = 0;
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      auto due = static_cast<std::size_t>(seconds_since(t0) * WIRE_BYTES_PER_SECOND);
      while (sent_ < due) {
        if (pending.empty()) pending = board_line(n++);
        std::size_t take = std::min(pending.size(), due - sent_);
        ssize_t w = write(fd_, pending.data(), take);
        if (w <= 0) break;
        pending.erase(0, static_cast<std::size_t>(w));
        sent_ += static_cast<std::size_t>(w);
      }
      cpu_s_ = thread_cpu_s(me);
    }
  }
  int fd_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::atomic<double> cpu_s_{0};
  std::atomic<std::size_t> sent_{0};
};

void iterate_for(double seconds) {
  auto t0 = Clock::now();
  auto quit = Glib::signal_timeout().connect(
      [] {
        gtk_main_quit();
        return false;
      },
      static_cast<unsigned>(seconds * 1000));
  gtk_main();
  quit.disconnect();
  (void)t0;
}

// Runs the main loop until the process stays nearly idle for half a second (the view has laid
// out the earlier text), or the deadline passes.
double settle(double deadline_s) {
  auto t0 = Clock::now();
  while (seconds_since(t0) < deadline_s) {
    double c0 = process_cpu_s();
    iterate_for(0.5);
    if (process_cpu_s() - c0 < 0.005) break;
  }
  return seconds_since(t0);
}

double us_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

struct FrameTimes {
  Clock::time_point start, laid_out;
  std::vector<double> frame_us, layout_us, paint_us;
};

struct RunFigures {
  double earlier_mb = 0;
  double cpu_percent = 0;
  double main_thread_percent = 0;
  double median_append_us = 0;
  double p99_append_us = 0;
  std::size_t appends = 0;
  double bytes_per_append = 0;
  int frames = 0;
  double median_frame_us = 0;
  double median_layout_us = 0;
  double median_paint_us = 0;
  bool whole = false;
  bool at_end = false;     // the view followed its end to the last line
  bool tools = false;      // Timestamps and a log on
  bool log_whole = true;   // the log holds every byte sent, and the stamps
};

RunFigures run_once(TimingFrontend& fe, MainWindow* window, double earlier_mb, double seconds, bool tools) {
  RunFigures f;
  f.earlier_mb = earlier_mb;
  f.tools = tools;
  window->build(MainForm::Terminal);
  session().terminal.active = true;

  // Earlier text, as a long session leaves it.
  std::string block;
  for (unsigned long n = 0; block.size() < 64 * 1024; ++n) block += board_line(n);
  auto earlier = static_cast<std::size_t>(earlier_mb * 1024 * 1024);
  for (std::size_t done = 0; done < earlier; done += block.size()) term_append(View::Terminal, block);
  double settled_s = settle(300);
  std::printf("  %.0f MB of earlier text laid out in %.1f s\n", earlier_mb, settled_s);
  static bool told = false;
  if (!told) {
    // What the view shows decides what a frame draws: how many lines, and whether a stamped one wraps.
    told = true;
    Gtk::TextView* view = term_view();
    auto context = view->get_pango_context();
    const Pango::FontMetrics metrics = context->get_metrics(context->get_font_description());
    const double char_px = metrics.get_approximate_char_width() / double(PANGO_SCALE);
    const double line_px = (metrics.get_ascent() + metrics.get_descent()) / double(PANGO_SCALE);
    std::printf("  window %dx%d, view %dx%d px: about %.0f columns by %.0f lines; a board line is %zu "
                "characters, %zu with its stamp\n",
                window->get_width(), window->get_height(), view->get_allocated_width(), view->get_allocated_height(),
                view->get_allocated_width() / char_px, view->get_allocated_height() / line_px,
                board_line(0).size() - 2, board_line(0).size() - 2 + STAMP_LENGTH);
  }

  PtyPair pty;
  if (!pty.ok()) {
    std::fprintf(stderr, "terminal_bench: %s\n", pty.error().c_str());
    std::exit(1);
  }
  open_port(pty.slave_path());
  if (!session().connected()) {
    std::fprintf(stderr, "terminal_bench: %s\n", last_open_error().c_str());
    std::exit(1);
  }

  // Each frame of the main window: its whole time, and its layout phase (size allocation and
  // the view's scroll) apart from its paint. The handlers here run after the toolkit's own.
  FrameTimes frames;
  auto clock = window->get_frame_clock();
  const gulong before =
      g_signal_connect_swapped(clock->gobj(), "before-paint", G_CALLBACK(+[](FrameTimes* t) {
                                 t->start = Clock::now();
                                 t->laid_out = t->start;  // a frame may need no layout
                               }),
                               &frames);
  const gulong laid_out = g_signal_connect_swapped(
      clock->gobj(), "layout", G_CALLBACK(+[](FrameTimes* t) { t->laid_out = Clock::now(); }), &frames);
  const gulong after = g_signal_connect_swapped(clock->gobj(), "after-paint", G_CALLBACK(+[](FrameTimes* t) {
                                                  const auto now = Clock::now();
                                                  t->frame_us.push_back(us_between(t->start, now));
                                                  t->layout_us.push_back(us_between(t->start, t->laid_out));
                                                  t->paint_us.push_back(us_between(t->laid_out, now));
                                                }),
                                                &frames);

  char log_path[] = "/tmp/trelliq-terminal-bench-XXXXXX";
  if (tools) {
    const int fd = mkstemp(log_path);
    if (fd >= 0) close(fd);
    session().terminal.timestamps = true;
    session().terminal.stamper.reset();
    if (fd < 0 || !start_terminal_log(log_path, LogMode::Replace)) {
      std::fprintf(stderr, "terminal_bench: no log: %s\n", terminal_log_error().c_str());
      std::exit(1);
    }
  }

  WireWriter writer(pty.master_fd());
  fe.append_us.clear();
  fe.appended = 0;
  fe.received = 0;
  fe.stamps = 0;
  fe.counting = true;
  fe.timing = true;
  auto t0 = Clock::now();
  double c0 = process_cpu_s();
  double m0 = thread_cpu_s(CLOCK_THREAD_CPUTIME_ID);
  writer.start();
  iterate_for(seconds);
  writer.stop();
  double wall = seconds_since(t0);
  double cpu = process_cpu_s() - c0 - writer.cpu_s();
  f.main_thread_percent = 100.0 * (thread_cpu_s(CLOCK_THREAD_CPUTIME_ID) - m0) / wall;
  fe.timing = false;
  g_signal_handler_disconnect(clock->gobj(), before);
  g_signal_handler_disconnect(clock->gobj(), laid_out);
  g_signal_handler_disconnect(clock->gobj(), after);

  // Whatever is still on its way lands before the check.
  auto drain_start = Clock::now();
  while (seconds_since(drain_start) < 5 && fe.received < writer.sent()) iterate_for(0.05);
  f.whole = fe.received == writer.sent();
  {
    // A view that stopped following its end costs nothing to draw: a figure from one is no figure.
    // The last text's scroll comes with the next frame.
    iterate_for(0.5);
    auto adj = window->terminal()->get_vadjustment();
    f.at_end = adj->get_value() + adj->get_page_size() >= adj->get_upper() - 1.0;
  }
  fe.counting = false;
  if (tools) {
    // The log holds every byte sent and a stamp for each line the view stamped.
    const unsigned long long logged = session().terminal.log.bytes();
    f.log_whole = logged == writer.sent() + fe.stamps * STAMP_LENGTH && fe.stamps > 0;
    stop_terminal_log();
    session().terminal.timestamps = false;
    std::remove(log_path);
  }

  f.cpu_percent = 100.0 * cpu / wall;
  f.appends = fe.append_us.size();
  f.median_append_us = median(fe.append_us);
  f.p99_append_us = percentile(fe.append_us, 0.99);
  f.bytes_per_append = f.appends ? static_cast<double>(fe.appended) / static_cast<double>(f.appends) : 0;
  f.frames = static_cast<int>(frames.frame_us.size());
  f.median_frame_us = median(frames.frame_us);
  f.median_layout_us = median(frames.layout_us);
  f.median_paint_us = median(frames.paint_us);

  session().close_port();
  session().terminal.active = false;
  window->destroy_content();
  return f;
}

struct FindFigures {
  std::string needle;
  std::size_t matches = 0;
  double median_ms = 0;
  double max_ms = 0;
  double search_median_ms = 0;
};

// A find over the kept lines, five times: the search itself, and from the search to the end of
// the next frame the window paints (the view shown with its highlights).
FindFigures time_find(MainWindow* window, const std::string& needle) {
  FindFigures f;
  f.needle = needle;
  FindBar* bar = window->terminal_find();
  std::vector<double> ms, search_ms;
  auto clock = window->get_frame_clock();
  Clock::time_point painted;
  const gulong after = g_signal_connect_swapped(clock->gobj(), "after-paint",
                                                G_CALLBACK(+[](Clock::time_point* t) { *t = Clock::now(); }), &painted);
  for (int i = 0; i < 5; ++i) {
    bar->entry().set_text("");
    settle(10);
    bar->entry().set_text(needle);
    const auto t0 = Clock::now();
    painted = t0;
    bar->search();
    search_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    while (painted == t0) gtk_main_iteration();
    ms.push_back(std::chrono::duration<double, std::milli>(painted - t0).count());
    f.matches = bar->matches();
  }
  g_signal_handler_disconnect(clock->gobj(), after);
  f.median_ms = median(ms);
  f.max_ms = *std::max_element(ms.begin(), ms.end());
  f.search_median_ms = median(search_ms);
  return f;
}

void find_run(MainWindow* window) {
  window->build(MainForm::Terminal);
  session().terminal.active = true;
  std::string text;
  for (unsigned long n = 0; n < 12000; ++n) text += board_line(n);
  term_append(View::Terminal, text);
  settle(60);
  window->terminal_find()->open();
  const int lines = term_view()->get_buffer()->get_line_count();
  std::printf("find over the view's %d lines (goal: within 100 ms)\n", lines);
  std::printf("  %-28s %8s %14s %16s %12s\n", "needle", "matches", "search med", "to painted med", "max");
  for (const std::string& needle : {std::string("count 00007777:"), std::string("board program")}) {
    const FindFigures f = time_find(window, needle);
    std::printf("  %-28s %8zu %11.1f ms %13.1f ms %9.1f ms\n", ("\"" + f.needle + "\"").c_str(), f.matches,
                f.search_median_ms, f.median_ms, f.max_ms);
  }
  window->terminal_find()->close();
  session().terminal.active = false;
  window->destroy_content();
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  if (seconds <= 0) seconds = 10.0;
  std::vector<double> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atof(argv[i]));
  if (sizes.empty()) sizes = {1, 20};

  int gargc = 0;
  char** gargv = nullptr;
  if (!gtk_open_display(&gargc, &gargv)) {
    std::fprintf(stderr, "terminal_bench: cannot open the display\n");
    return 1;
  }
  reset_core();
  TimingFrontend fe;
  set_frontend(&fe);
  // The window as the program opens it: the board's picture first, whose size the terminal form
  // then keeps (its view's width decides which lines wrap).
  MainWindow* window = &gui().open_main();
  window->build(MainForm::Picture);
  window->show();
  settle(10);
  if (const char* width = std::getenv("TERMINAL_BENCH_WIDTH"); width != nullptr && std::atoi(width) > 0) {
    // The terminal form's least size lets the window narrow to its width once the picture is gone.
    window->build(MainForm::Terminal);
    window->resize(std::atoi(width), window->get_height());
    settle(10);
  }
  gui().read_line();  // the main loop reads the line when it is readable, as the program does

  std::printf("terminal at %.0f bytes/s for %.0f s per run (accessibility bridge: %s)\n",
              WIRE_BYTES_PER_SECOND, seconds,
              std::getenv("NO_AT_BRIDGE") ? "off" : "as the session gives it");
  std::vector<RunFigures> runs;
  const char* rounds_env = std::getenv("TERMINAL_BENCH_ROUNDS");
  const int rounds = rounds_env ? std::max(1, std::atoi(rounds_env)) : 1;
  for (int round = 0; round < rounds; ++round) {
    for (double mb : sizes) {
      runs.push_back(run_once(fe, window, mb, seconds, false));
      runs.push_back(run_once(fe, window, mb, seconds, true));
    }
  }

  std::printf("%-14s %-12s %10s %12s %9s %12s %12s %10s %8s %12s %11s %11s %6s %7s\n", "earlier text", "stamps+log", "CPU share",
              "main thread", "appends", "bytes/append", "append med", "append p99", "frames", "frame med",
              "layout med", "paint med", "whole", "at end");
  int status = 0;
  for (const RunFigures& f : runs) {
    std::printf(
        "%9.0f MB    %-12s %8.2f %% %10.2f %% %9zu %12.1f %9.1f us %7.1f us %8d %9.1f us %8.1f us %8.1f us %6s %7s\n",
        f.earlier_mb, f.tools ? (f.log_whole ? "on, log ok" : "on, LOG BAD") : "off", f.cpu_percent, f.main_thread_percent, f.appends, f.bytes_per_append, f.median_append_us,
        f.p99_append_us, f.frames, f.median_frame_us, f.median_layout_us, f.median_paint_us,
        f.whole ? "yes" : "NO", f.at_end ? "yes" : "NO");
    if (!f.whole || !f.log_whole || !f.at_end) status = 1;
  }
  if (rounds > 1) {
    std::printf("medians of %d rounds:\n", rounds);
    for (double mb : sizes) {
      for (bool tools : {false, true}) {
        std::vector<double> cpu;
        for (const RunFigures& f : runs)
          if (f.earlier_mb == mb && f.tools == tools) cpu.push_back(f.cpu_percent);
        std::printf("%9.0f MB    %-12s %8.2f %%  (of", mb, tools ? "on" : "off", median(cpu));
        for (double c : cpu) std::printf(" %.2f", c);
        std::printf(")\n");
      }
    }
  }
  std::printf("goal: at most 1 %% of one core, flat as the text grows, with stamps and a log too\n");
  find_run(window);
  gui().close_main();
  set_frontend(nullptr);
  return status;
}
