// The load of bench/load_bench.cpp through the GTK front end: the main window, the real progress
// window and its event passes, as a user on a desktop has them. Prints the host's time per record
// and where it goes: the event passes, the progress bar's updates, and the rest, which is the
// pacing's 1 ms sleeps (timed on their own too), writing, reading the file and the board's answers.
// The load runs twice: as the accessibility bus has it alone, and with a client attached that
// listens to every event as a screen reader does (bench/tools/a11y_client, when it was built and
// the bus is there): the events the windows send then cost what they cost on such a desktop.
//   load_gui_bench [runs]
// make bench runs it under a session bus with the accessibility bus up (scripts/bench.sh).
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_board.h"
#include "child_process.h"
#include "core_reset.h"
#include "bench_program.h"
#include "core/app_state.h"
#include "core/handlers.h"
#include "core/monitor/channel.h"
#include "core/serial/port.h"
#include "gui/gtk_frontend.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "virtual_board.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The program's GTK front end with the file dialog answered and the streaming timed.
class TimedGtkFrontend : public GtkFrontend {
 public:
  std::optional<std::string> file_dialog(Win, FileDialogMode) override { return file; }
  void progress_open(Win parent, std::string_view title, std::string_view text, bool with_bar) override {
    GtkFrontend::progress_open(parent, title, text, with_bar);
    opened.push_back(Clock::now());
  }
  void progress_set(int percent) override {
    auto t0 = Clock::now();
    GtkFrontend::progress_set(percent);
    if (streaming()) {
      set_ms += ms_since(t0);
      ++sets;
    }
  }
  void handle_pending_events() override {
    auto t0 = Clock::now();
    GtkFrontend::handle_pending_events();
    if (streaming()) {
      pass_ms += ms_since(t0);
      ++passes;
    }
  }
  bool streaming() const { return opened.size() == 1; }
  void clear() {
    opened.clear();
    set_ms = pass_ms = 0;
    sets = passes = 0;
  }

  std::string file;
  std::vector<Clock::time_point> opened;
  double set_ms = 0, pass_ms = 0;
  long sets = 0, passes = 0;
};

// How long the pacing's 1 ms sleep lasts on this machine (median of many).
double one_ms_sleep() {
  std::vector<double> v;
  for (int i = 0; i < 500; ++i) {
    auto t0 = Clock::now();
    sleep_ms(1);
    v.push_back(ms_since(t0));
  }
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Run {
  double per_record_ms, pass_ms, set_ms, sleep_ms, sets_per_record;
};

double median_of(std::vector<Run>& runs, double Run::*field) {
  std::vector<double> v;
  for (const Run& r : runs) v.push_back(r.*field);
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::string tmpl = (fs::temp_directory_path() / "load_gui_bench.XXXXXX").string();
  const fs::path dir = mkdtemp(tmpl.data());
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);

  int gargc = 0;
  char** gargv = nullptr;
  if (!gtk_open_display(&gargc, &gargv)) {
    std::fprintf(stderr, "load_gui_bench: cannot open the display\n");
    return 1;
  }
  const auto bytes = bench_program_bytes();
  std::vector<std::size_t> piece_sizes;
  const std::string text = bench_program_text(bytes, piece_sizes);
  const fs::path file = dir / "bench.ram";
  std::ofstream(file, std::ios::binary) << text;

  VirtualBoard board(unpublished_board());
  if (!start_board(board, "load_gui_bench")) return 1;
  reset_core();
  TimedGtkFrontend fe;
  fe.file = file.string();
  use_gtk_frontend(fe);
  set_frontend(&fe);
  MainWindow* window = &gui().open_main();
  window->build(MainForm::Picture);
  if (!open_board(board, "load_gui_bench")) return 1;
  while (gtk_events_pending()) gtk_main_iteration();

  double wire_s = 0;
  for (auto n : piece_sizes) wire_s += static_cast<double>(n) * WIRE_BITS_PER_BYTE / WIRE_BAUD;
  const auto pieces = static_cast<double>(piece_sizes.size());
  std::printf("program: %zu bytes, %zu pieces; accessibility bridge: %s\n", bytes.size(), piece_sizes.size(),
              std::getenv("NO_AT_BRIDGE")               ? "off (NO_AT_BRIDGE)"
              : std::getenv("DBUS_SESSION_BUS_ADDRESS") ? "on (session bus)"
                                                        : "no session bus");
  int status = 0;
  const double sleep = one_ms_sleep();
  auto measure = [&](const char* label) {
    std::vector<Run> results;
    for (int run = 0; run < runs; ++run) {
      for (unsigned i = 0; i < BENCH_PROGRAM_BYTES; ++i)
        board.poke(static_cast<std::uint16_t>(BENCH_PROGRAM_START + i), 0);
      fe.clear();
      load_ram();
      if (fe.opened.size() != 2 || main_status_text().rfind("Loaded", 0) != 0) {
        std::fprintf(stderr, "load_gui_bench: the load failed: %s\n", main_status_text().c_str());
        std::exit(1);
      }
      if (board.memory(BENCH_PROGRAM_START, bytes.size()) != bytes) status = 1;
      const double stream_ms = std::chrono::duration<double, std::milli>(fe.opened[1] - fe.opened[0]).count();
      // Each pass of the pacing starts with a 1 ms sleep; what the passes and sets took is measured.
      Run r{};
      r.per_record_ms = stream_ms / pieces;
      r.pass_ms = fe.pass_ms / pieces;
      r.set_ms = fe.set_ms / pieces;
      r.sleep_ms = (stream_ms - fe.pass_ms - fe.set_ms) / pieces;  // sleeps, writes, file and board reads
      r.sets_per_record = static_cast<double>(fe.sets) / pieces;
      results.push_back(r);
      std::printf("run %d: %.3f ms per record (event passes %.3f, progress bar %.3f; %.1f passes a record)\n",
                  run + 1, r.per_record_ms, r.pass_ms, r.set_ms, static_cast<double>(fe.passes) / pieces);
      while (gtk_events_pending()) gtk_main_iteration();
    }
    const double host_ms = median_of(results, &Run::per_record_ms);
    const double predicted_s = wire_s + host_ms * pieces / 1000.0;
    std::printf("%s: host's time per record through the GTK front end (median): %.3f ms (goal: at most 4.5 ms)\n",
                label, host_ms);
    std::printf("  in the event passes:        %.3f ms\n", median_of(results, &Run::pass_ms));
    std::printf("  in the progress bar's sets: %.3f ms (%.3f sets a record)\n", median_of(results, &Run::set_ms),
                median_of(results, &Run::sets_per_record));
    std::printf(
        "  sleeps, writes and reads:   %.3f ms, of which four 1 ms sleeps take %.3f ms (one: %.3f ms)\n",
        median_of(results, &Run::sleep_ms), 4 * sleep, sleep);
    std::printf("  predicted load on a real line: %.2f s (%.2fx the wire time of %.2f s)\n", predicted_s,
                predicted_s / wire_s, wire_s);
  };
  measure("no accessibility client");

  const fs::path client = fs::path(argv[0]).parent_path() / "a11y_client";
  if (std::getenv("NO_AT_BRIDGE") || !fs::exists(client)) {
    std::printf("with an accessibility client: not measured (%s)\n",
                std::getenv("NO_AT_BRIDGE") ? "the bridge is off" : "a11y_client was not built");
  } else {
    Child listener = Child::spawn({client.string()});
    if (!listener.collect_until("listening", 10000)) {
      std::printf("with an accessibility client: not measured (%s)\n", listener.err().c_str());
    } else {
      measure("with an accessibility client listening to every event");
      listener.signal(SIGTERM);
      listener.wait(5000);
      std::printf("  the client got: %s", listener.out().substr(listener.out().find('\n') + 1).c_str());
    }
  }
  session().close_port();
  board.stop();
  gui().close_main();
  set_frontend(nullptr);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
