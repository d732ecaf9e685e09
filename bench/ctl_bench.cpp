// trelliq-ctl timed as a script runs it, against in-process virtual boards:
//   1. `trelliq-ctl -q load` of the 32 KiB program on a board that takes its input at once: the
//      host's own time per record, beside the GUI's path (load_ram with a recording front end,
//      timed between its progress windows as load_bench does) in the same run. The process's
//      fixed cost (start, probe, "load", "Success!") is the time of a load of an empty program,
//      taken off before dividing.
//   2. `trelliq-ctl -q dump 0 ffff --binary FILE` from a board pacing at 38400 baud: the time over
//      the wire time of what the board sends (goal: at most 1.05), and the bytes that differ.
//   ctl_bench [RUNS]    RUNS loads of each kind (default 3); medians
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_program.h"
#include "core_reset.h"
#include "board_client.h"
#include "child_process.h"
#include "core/app_state.h"
#include "core/monitor/load.h"
#include "core/serial/port.h"
#include "recording_frontend.h"
#include "virtual_board.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Seconds of one trelliq-ctl run; negative when it did not end with status 0.
double timed_ctl(const VirtualBoard& board, const std::vector<std::string>& args) {
  std::vector<std::string> argv{TRELLIQ_CTL_BIN, "-q", "-p", board.slave_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto t0 = Clock::now();
  const ChildResult r = run_child(argv, {}, 600000);
  const double s = seconds_since(t0);
  if (r.status != 0) {
    std::fprintf(stderr, "ctl_bench: trelliq-ctl %s: status %d: %s", args[0].c_str(), r.status,
                 r.err.c_str());
    return -1;
  }
  return s;
}

int bench_load(const fs::path& dir, int runs) {
  const auto bytes = bench_program_bytes();
  std::vector<std::size_t> pieces;
  const std::string text = bench_program_text(bytes, pieces);
  const fs::path program = dir / "bench.ram";
  const fs::path empty = dir / "empty.ram";
  std::ofstream(program, std::ios::binary) << text;
  std::ofstream(empty, std::ios::binary) << "END\r\n";

  BoardOptions options;
  options.publish = false;
  VirtualBoard board(options);
  if (!board.start()) {
    std::fprintf(stderr, "ctl_bench: virtual board: %s\n", board.last_error().c_str());
    return 1;
  }
  std::printf("load: %zu bytes in %zu pieces (%zu records of 55 bytes), file %zu bytes\n", bytes.size(),
              pieces.size(), bytes.size() / 16, text.size());
  std::vector<double> gui_ms, ctl_ms, fixed_ms;
  int status = 0;
  for (int run = 0; run < runs; ++run) {
    for (unsigned i = 0; i < bytes.size(); ++i)
      board.poke(static_cast<std::uint16_t>(BENCH_PROGRAM_START + i), 0);
    // The GUI's path, in this process.
    reset_core();
    open_port(board.slave_path());
    app().board_state = BoardState::Reset;
    {
      TimingFrontend fe;
      fe.file_answer = program.string();
      load_ram();
      if (fe.opened.size() != 2 || fe.status.rfind("Loaded", 0) != 0) status = 1;
      gui_ms.push_back(std::chrono::duration<double, std::milli>(fe.opened[1] - fe.opened[0]).count() /
                       static_cast<double>(pieces.size()));
    }
    session().close_port();
    reset_core();
    if (board.memory(BENCH_PROGRAM_START, bytes.size()) != bytes) status = 1;

    for (unsigned i = 0; i < bytes.size(); ++i)
      board.poke(static_cast<std::uint16_t>(BENCH_PROGRAM_START + i), 0);
    const double fixed = timed_ctl(board, {"load", empty.string()});
    const double whole = timed_ctl(board, {"load", program.string()});
    if (fixed < 0 || whole < 0 || board.memory(BENCH_PROGRAM_START, bytes.size()) != bytes) status = 1;
    fixed_ms.push_back(fixed * 1000);
    ctl_ms.push_back((whole - fixed) * 1000 / static_cast<double>(pieces.size()));
    std::printf(
        "run %d: GUI path %.3f ms per record; trelliq-ctl %.3f ms per record (process %.0f ms, of it "
        "%.0f ms fixed)\n",
        run + 1, gui_ms.back(), ctl_ms.back(), whole * 1000, fixed * 1000);
  }
  const double gui = median(gui_ms), ctl = median(ctl_ms);
  std::printf("host time per record (median of %d): trelliq-ctl %.3f ms, GUI path %.3f ms, ratio %.2f\n",
              runs, ctl, gui, ctl / gui);
  std::printf("wire time of a record at 38400 8N2: %.3f ms\n",
              55.0 * WIRE_BITS_PER_BYTE / WIRE_BAUD * 1000.0);
  if (status) std::printf("a load FAILED or the board's RAM differs from the program\n");
  board.stop();
  return status;
}

int bench_dump(const fs::path& dir) {
  BoardOptions options;
  options.publish = false;
  VirtualBoard quick(options);
  options.baud = 38400;
  VirtualBoard paced(options);
  if (!quick.start() || !paced.start()) {
    std::fprintf(stderr, "ctl_bench: virtual board: %s%s\n", quick.last_error().c_str(),
                 paced.last_error().c_str());
    return 1;
  }
  for (unsigned a = 0; a < 0x10000; ++a) {
    const auto v = static_cast<std::uint8_t>((a * 7 + (a >> 8)) & 0xFF);
    quick.poke(static_cast<std::uint16_t>(a), v);
    paced.poke(static_cast<std::uint16_t>(a), v);
  }
  // What the board sends for the dump, counted on a board that does not pace: the probe's answer
  // and the md answer, echo and prompt included.
  BoardClient client;
  if (!client.open(quick.slave_path())) return 1;
  client.send("xy\n");
  std::size_t sent = client.read_until("# ", 5000).size();
  client.send("md 0 10000\n");
  sent += client.read_until("\r\n# ", 60000).size();
  const double wire_s = static_cast<double>(sent) * WIRE_BITS_PER_BYTE / WIRE_BAUD;
  client.close();
  quick.stop();

  const fs::path out = dir / "dump.bin";
  std::printf("dump: 64 KiB, the board sends %zu bytes: %.2f s on the wire at 38400 8N2\n", sent, wire_s);
  const double s = timed_ctl(paced, {"dump", "0", "ffff", "--binary", out.string()});
  std::ifstream in(out, std::ios::binary);
  const std::vector<char> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::uint8_t> want = paced.memory(0, 0x10000);
  std::size_t differing = got.size() == want.size() ? 0 : want.size();
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    differing += static_cast<std::uint8_t>(got[i]) != want[i];
  std::printf("dump: %.2f s, %.3f x the wire time (goal: at most 1.05); %zu bytes differ\n", s, s / wire_s,
              differing);
  paced.stop();
  return s < 0 || differing != 0 || s / wire_s > 1.05;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::string tmpl = (fs::temp_directory_path() / "ctl_bench.XXXXXX").string();
  const fs::path dir = mkdtemp(tmpl.data());
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  int status = bench_load(dir, runs);
  status |= bench_dump(dir);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
