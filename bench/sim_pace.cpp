// Measures the virtual board's sending pace at --baud 38400 against the wire rate of 8N2
// (3490.9 bytes/s) and prints the ratio; the goal is within 5 %.
//   sim_pace [ROWS_KIB] [RUNS]     md answer of ROWS_KIB KiB of memory (default 4), RUNS runs (default 3)
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board_client.h"
#include "pacer.h"
#include "virtual_board.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  std::size_t bytes = 0;
  double seconds = 0;
};

// Reads until the prompt; the pace counts from the first byte to the last.
bool measure(BoardClient& c, const std::string& request, Figures& f) {
  c.send(request);
  std::string got;
  Clock::time_point first{};
  std::size_t first_chunk = 0;
  auto deadline = Clock::now() + std::chrono::seconds(120);
  while (Clock::now() < deadline) {
    pollfd p{c.descriptor(), POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char buf[4096];
    ssize_t n = read(c.descriptor(), buf, sizeof buf);
    if (n <= 0) return false;
    Clock::time_point now = Clock::now();
    if (got.empty()) {
      first = now;
      first_chunk = static_cast<std::size_t>(n);
    }
    got.append(buf, static_cast<std::size_t>(n));
    if (got.size() >= 2 && got.compare(got.size() - 2, 2, "# ") == 0) {
      f.bytes = got.size() - first_chunk;  // the bytes that came after the clock started
      f.seconds = std::chrono::duration<double>(now - first).count();
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int kib = argc > 1 ? std::atoi(argv[1]) : 4;
  int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  if (kib < 1 || kib > 64 || runs < 1) {
    std::fprintf(stderr, "usage: sim_pace [ROWS_KIB 1..64] [RUNS]\n");
    return 2;
  }
  BoardOptions o;
  o.publish = false;
  o.baud = 38400;
  VirtualBoard board(o);
  if (!board.start()) {
    std::fprintf(stderr, "sim_pace: %s\n", board.last_error().c_str());
    return 1;
  }
  BoardClient c;
  if (!c.open(board.slave_path())) {
    std::perror("sim_pace: open");
    return 1;
  }
  const double wire = Pacer::wire_rate(38400);
  char request[32];
  std::snprintf(request, sizeof request, "md 4000 %x\n", kib * 1024);
  std::printf("virtual board pace at 38400 baud, 8N2 (wire rate %.1f bytes/s), answer to \"md 4000 %x\"\n",
              wire, kib * 1024);
  double worst = 0;
  for (int r = 1; r <= runs; ++r) {
    Figures f;
    if (!measure(c, request, f)) {
      std::fprintf(stderr, "sim_pace: no complete answer\n");
      return 1;
    }
    double rate = static_cast<double>(f.bytes) / f.seconds;
    double ratio = rate / wire;
    worst = std::max(worst, std::fabs(ratio - 1.0));
    std::printf("run %d: %zu bytes in %.3f s = %.1f bytes/s, ratio %.4f\n", r, f.bytes, f.seconds, rate,
                ratio);
  }
  std::printf("largest deviation from the wire rate: %.2f %% (goal: within 5 %%) %s\n", worst * 100,
              worst <= 0.05 ? "OK" : "MISSED");
  return worst <= 0.05 ? 0 : 1;
}
