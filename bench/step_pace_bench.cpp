// The pace of the debugger's steps. A single step (the Step button) waits 200 ms before it reads
// its answer; the steps of a run (Debug/Step N, Run to Address, trelliq-ctl step N) read each
// answer as it arrives, up to the prompt. Goals: at least 10 steps a second against a board that
// answers at once; against trelliq-sim --baud 38400, within 10 % of the answers' wire time.
//   1. A board that answers at once (in-process): RUNS x 30 single steps and 30-step runs, through
//      the recording front end and through the GTK front end (the register window and the status
//      line redrawn after each step, as the user sees them); steps a second.
//   2. trelliq-sim --baud 38400 (the program, on its pseudo-terminal): the bytes of one answer and
//      their wire time at 3490.9 bytes/s; a 30-step run through the core and through the GTK front
//      end, and trelliq-ctl step 32 less trelliq-ctl step 2 (the process's own start, probe and
//      first step taken off); the time of a step over the wire time of its answer.
//   step_pace_bench [RUNS]    medians of RUNS (default 3)
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_board.h"
#include "bench_program.h"
#include "child_process.h"
#include "core/app_state.h"
#include "core/handlers.h"
#include "core/inspect/stepping.h"
#include "core/monitor/channel.h"
#include "core/serial/port.h"
#include "gui/gtk_frontend.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "recording_frontend.h"
#include "virtual_board.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned RUN_STEPS = 30;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Seconds per step of f (which makes `steps` steps), median of runs; negative when a run failed.
double per_step(int runs, unsigned steps, const std::function<bool()>& f) {
  std::vector<double> v;
  for (int i = 0; i < runs; ++i) {
    do_reset();
    const auto t0 = Clock::now();
    if (!f()) return -1;
    v.push_back(seconds_since(t0) / steps);
  }
  return median(v);
}

bool single_steps(unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    do_step();
    if (app().board_state != BoardState::SingleStep) return false;
  }
  return true;
}

bool run_of(unsigned n) { return step_run({n, std::nullopt}).stop == StepStop::Done; }

void print_rate(const char* what, double s) {
  if (s < 0)
    std::printf("  %-52s failed\n", what);
  else
    std::printf("  %-52s %7.1f ms a step  %6.1f steps/s\n", what, s * 1000, 1 / s);
}

// Part 1 through the front end in use (recording or GTK).
void at_once(int runs, const char* front) {
  char what[96];
  std::snprintf(what, sizeof what, "%s, 10 single steps (Step button)", front);
  print_rate(what, per_step(std::min(runs, 2), 10, [] { return single_steps(10); }));
  std::snprintf(what, sizeof what, "%s, runs of %u steps (Step N)", front, RUN_STEPS);
  const double s = per_step(runs, RUN_STEPS, [] { return run_of(RUN_STEPS); });
  print_rate(what, s);
  if (s > 0) std::printf("  %-52s %s (goal: at least 10 steps/s)\n", "", 1 / s >= 10 ? "met" : "NOT MET");
}

int bench_at_once(int runs, bool gui_ok) {
  std::printf("1. a board that answers at once\n");
  VirtualBoard board(unpublished_board());
  if (!start_board(board, "step_pace_bench")) return 1;
  {
    RecordingFrontend rec;
    reset_core();
    if (!open_board(board, "step_pace_bench")) return 1;
    at_once(runs, "recording front end");
    session().close_port();
  }
  if (gui_ok) {
    reset_core();
    set_frontend(&gtk_frontend());
    gui().open_main().build(MainForm::Picture);
    gui().read_line();
    if (!open_board(board, "step_pace_bench")) return 1;
    do_disp_cpu_reg();
    at_once(runs, "GTK front end");
    session().close_port();
    gui().close_main();
    set_frontend(nullptr);
    while (gtk_events_pending()) gtk_main_iteration();
  }
  return 0;
}

// trelliq-sim on a pseudo-terminal, its port published under a link.
struct SimProgram {
  explicit SimProgram(const fs::path& link)
      : child(Child::spawn({TRELLIQ_SIM_BIN, "--baud", "38400", "--link", link.string(), "--name", "pace"})) {}
  ~SimProgram() {
    if (child.ok() && child.running()) {
      child.signal(SIGTERM);
      child.wait(5000);
    }
  }
  Child child;
};

double ctl_seconds(const fs::path& port, const std::string& steps) {
  const auto t0 = Clock::now();
  const ChildResult r = run_child({TRELLIQ_CTL_BIN, "-q", "-p", port.string(), "step", steps}, {}, 120000);
  if (r.status != 0) {
    std::fprintf(stderr, "step_pace_bench: trelliq-ctl step %s: status %d: %s", steps.c_str(), r.status,
                 r.err.c_str());
    return -1;
  }
  return seconds_since(t0);
}

int bench_paced(int runs, const fs::path& dir, bool gui_ok) {
  std::printf("2. trelliq-sim --baud 38400\n");
  const fs::path link = dir / "pace0";
  SimProgram sim(link);
  if (!sim.child.ok() || !sim.child.collect_until("\n", 5000)) {
    std::fprintf(stderr, "step_pace_bench: trelliq-sim did not start: %s\n", sim.child.err().c_str());
    return 1;
  }
  RecordingFrontend rec;
  reset_core();
  open_port(link.string());
  if (!session().connected()) {
    std::fprintf(stderr, "step_pace_bench: %s\n", last_open_error().c_str());
    return 1;
  }
  do_reset();
  const std::size_t bytes = answer_bytes(std::string(1, '\x01'));
  const double wire = bytes * WIRE_BITS_PER_BYTE / WIRE_BAUD;
  std::printf("  one answer: %zu bytes, %.1f ms on the wire\n", bytes, wire * 1000);

  const double core = per_step(runs, RUN_STEPS, [] { return run_of(RUN_STEPS); });
  print_rate("core (recording front end), runs of 30 steps", core);
  session().close_port();

  double gtk = -1;
  if (gui_ok) {
    reset_core();
    set_frontend(&gtk_frontend());
    gui().open_main().build(MainForm::Picture);
    gui().read_line();
    open_port(link.string());
    do_reset();
    do_disp_cpu_reg();
    gtk = per_step(runs, RUN_STEPS, [] { return run_of(RUN_STEPS); });
    print_rate("GTK front end, runs of 30 steps", gtk);
    session().close_port();
    gui().close_main();
    set_frontend(&rec);
    while (gtk_events_pending()) gtk_main_iteration();
  }

  std::vector<double> ctl;
  for (int i = 0; i < runs; ++i) {
    const double one = ctl_seconds(link, "2");
    const double many = ctl_seconds(link, std::to_string(RUN_STEPS + 2));
    if (one < 0 || many < 0) return 1;
    ctl.push_back((many - one) / RUN_STEPS);
  }
  const double ctl_step = median(ctl);
  print_rate("trelliq-ctl step 32 less step 2", ctl_step);
  int status = 0;
  for (auto [what, s] : {std::pair{"core", core}, std::pair{"GTK front end", gtk}, std::pair{"trelliq-ctl", ctl_step}}) {
    if (s < 0) continue;
    const double ratio = s / wire;
    std::printf("  %-52s %.3f of the wire time (goal: at most 1.10) %s\n", what, ratio,
                ratio <= 1.10 ? "met" : "NOT MET");
    if (ratio > 1.10) status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::string tmpl = (fs::temp_directory_path() / "step_pace_bench.XXXXXX").string();
  const fs::path dir = mkdtemp(tmpl.data());
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  int gargc = 0;
  char** gargv = nullptr;
  const bool gui_ok = gtk_open_display(&gargc, &gargv);
  if (!gui_ok) std::printf("(no display: the GTK front end is not measured)\n");

  int status = bench_at_once(runs, gui_ok);
  status |= bench_paced(runs, dir, gui_ok);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
