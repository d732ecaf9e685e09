// Loads a 32 KiB program into an in-process virtual board through load_ram and prints the host's
// own time per record beside the wire time a record takes at 38400 baud 8N2.
//   load_bench [runs]
// The virtual board takes its input at once, so what is measured is the host's pace alone.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_board.h"
#include "core_reset.h"
#include "bench_program.h"
#include "core/app_state.h"
#include "core/monitor/load.h"
#include "core/serial/port.h"
#include "recording_frontend.h"
#include "virtual_board.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned LOAD_START = BENCH_PROGRAM_START;
constexpr unsigned LOAD_BYTES = BENCH_PROGRAM_BYTES;

}  // namespace

int main(int argc, char** argv) {
  // Text that is no number makes atoi return 0; the floor of 1 keeps the median below from
  // indexing an empty vector.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  // mkdtemp writes the unique suffix over the X's in place, so the template has to be a mutable
  // string.
  std::string tmpl = (fs::temp_directory_path() / "load_bench.XXXXXX").string();
  const fs::path dir = mkdtemp(tmpl.data());
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);

  const auto bytes = bench_program_bytes();
  std::vector<std::size_t> piece_sizes;
  const std::string text = bench_program_text(bytes, piece_sizes);
  const fs::path file = dir / "bench.ram";
  std::ofstream(file, std::ios::binary) << text;

  VirtualBoard board(unpublished_board());
  if (!start_board(board, "load_bench")) return 1;
  // The core is reset before the port opens, because open_board then sets the session and the
  // board state that every run's load starts from.
  reset_core();
  if (!open_board(board, "load_bench")) return 1;

  const std::size_t records = bytes.size() / 16;
  double wire_s = 0;
  // Sums the comment lines and END as well as the records: 112700 bytes x 11 / 38400 gives about
  // 32.28 s.
  for (auto n : piece_sizes) wire_s += static_cast<double>(n) * WIRE_BITS_PER_BYTE / WIRE_BAUD;
  const double record_wire_ms = 55.0 * WIRE_BITS_PER_BYTE / WIRE_BAUD * 1000.0;
  std::printf("program: %zu bytes in %zu records of 55 bytes, %zu pieces, file %zu bytes\n", bytes.size(),
              records, piece_sizes.size(), text.size());

  int status = 0;
  std::vector<double> per_piece_ms;
  for (int run = 0; run < runs; ++run) {
    // Zeroing the range first keeps the program left by an earlier run from passing the comparison
    // after a load that wrote nothing.
    for (unsigned i = 0; i < LOAD_BYTES; ++i) board.poke(static_cast<std::uint16_t>(LOAD_START + i), 0);
    TimingFrontend fe;
    fe.file_answer = file.string();
    load_ram();
    // Exactly two windows must have opened, since opened[0] and opened[1] bound the streaming time
    // below.
    if (fe.opened.size() != 2 || fe.status.rfind("Loaded", 0) != 0) {
      std::fprintf(stderr, "load_bench: the load failed: %s\n", fe.status.c_str());
      return 1;
    }
    const bool holds = board.memory(LOAD_START, bytes.size()) == bytes;
    if (!holds) status = 1;
    const double stream_ms = std::chrono::duration<double, std::milli>(fe.opened[1] - fe.opened[0]).count();
    // Divides by all 2055 pieces (6 comment lines, 2048 records, END), as each is a line of the
    // streamed file.
    per_piece_ms.push_back(stream_ms / static_cast<double>(piece_sizes.size()));
    std::printf("run %d: streaming %.0f ms, host %.3f ms per record, board RAM %s\n", run + 1, stream_ms,
                per_piece_ms.back(), holds ? "holds the program" : "DIFFERS from the program");
  }
  std::sort(per_piece_ms.begin(), per_piece_ms.end());
  // With an even number of runs this takes the upper middle value: the third smallest of 4.
  const double host_ms = per_piece_ms[per_piece_ms.size() / 2];
  // Adds the host's time to the wire time as if they never overlap: at 2 ms a piece, 32.28 s +
  // 4.11 s is about 36.39 s, or 1.13x.
  const double predicted_s = wire_s + host_ms * static_cast<double>(piece_sizes.size()) / 1000.0;
  std::printf("host's own time per record (median): %.3f ms (goal: at most 5 ms)\n", host_ms);
  std::printf("wire time of a record at 38400 8N2:  %.3f ms (55 bytes x 11 / 38400)\n", record_wire_ms);
  std::printf("wire time of the whole file:         %.2f s\n", wire_s);
  std::printf("predicted load on a real line:       %.2f s (%.2fx the wire time)\n", predicted_s,
              predicted_s / wire_s);
  session().close_port();
  board.stop();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
