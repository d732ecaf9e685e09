// The memory walker's fetch of the whole address space from a virtual board that sends at the
// real line rate (38400 baud, 8N2): how close the fetch comes to the wire time of the answer,
// and whether the shadow then holds exactly the board's memory.
//   walker_fetch_bench [bytes]   bytes to fetch from $0000 (default 65536)
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_board.h"
#include "core_reset.h"
#include "core/app_state.h"
#include "core/inspect/walker.h"
#include "core/monitor/channel.h"
#include "recording_frontend.h"
#include "core/serial/port.h"
#include "virtual_board.h"

namespace {


BoardOptions board_options(const char* name, int baud) {
  BoardOptions opts;
  opts.name = name;
  opts.publish = false;
  opts.baud = baud;
  return opts;
}

bool open_board(VirtualBoard& board) {
  if (!board.start()) {
    std::fprintf(stderr, "virtual board: %s\n", board.last_error().c_str());
    return false;
  }
  open_port(board.slave_path());
  if (!session().connected()) {
    std::fprintf(stderr, "cannot open %s: %s\n", board.slave_path().c_str(), last_open_error().c_str());
    return false;
  }
  app().board_state = BoardState::Connected;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned bytes = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 0)) : 0x10000;
  if (bytes == 0 || bytes > 0x10000) bytes = 0x10000;
  const auto end = static_cast<std::uint16_t>(bytes - 1);
  char request[32];
  std::snprintf(request, sizeof request, "md 0 %x\n", bytes);

  RecordingFrontend fe;
  reset_core();

  // The size of the answer, measured on a board that is not paced and holds the same memory.
  std::size_t wire_bytes = 0;
  {
    VirtualBoard counter(board_options("bench-count", 0));
    if (!open_board(counter)) return 1;
    fill_memory(counter);
    wire_bytes = answer_bytes(request);
    session().close_port();
  }

  VirtualBoard board(board_options("bench-fetch", 38400));
  if (!open_board(board)) return 1;
  fill_memory(board);
  fe.create_window(Win::Memory);
  app().start_addr = 0;
  app().end_addr = end;

  auto t0 = std::chrono::steady_clock::now();
  do_disp_mem(0, end, WalkerView::HexDump, 1);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  std::vector<std::uint8_t> memory = board.memory(0, bytes);
  unsigned differ = 0;
  for (unsigned a = 0; a < bytes; ++a) differ += app().mem_shadow[a] != memory[a];
  WalkerFetch fetch = walker_last_fetch();
  session().close_port();

  double wire = static_cast<double>(wire_bytes) / WIRE_BYTES_PER_SECOND;
  std::printf("walker fetch: %s", request);
  std::printf("  answer bytes         %zu\n", wire_bytes);
  std::printf("  fetch time           %.3f s\n", seconds);
  std::printf("  wire time            %.3f s (at %.1f bytes/s)\n", wire, WIRE_BYTES_PER_SECOND);
  std::printf("  ratio                %.4f (goal <= 1.05)\n", seconds / wire);
  std::printf("  bytes received       %u of %u\n", fetch.received, fetch.requested);
  std::printf("  bytes differing      %u (goal 0)\n", differ);
  return 0;
}
