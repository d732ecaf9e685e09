// Measures the virtual board's sending pace at --baud 38400 against the wire rate of 8N2
// (3490.9 bytes/s) and prints the ratio; the goal is within 5 %. Beside it, the CPU time of
// the board's thread: pacing is waiting, so it stays small, also for a reader that takes the
// answer one byte at a time as the loader's line reader does.
//   sim_pace [ROWS_KIB] [RUNS]     md answer of ROWS_KIB KiB of memory (default 4), RUNS runs of
//                                  each reader (default 3)
#include <dirent.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "board_client.h"
#include "pacer.h"
#include "virtual_board.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  std::size_t bytes = 0;
  double seconds = 0;
  double board_cpu_seconds = 0;
};

// CPU seconds of every thread of this process but the calling one: here, the board's.
double other_threads_cpu_seconds() {
  const long self = syscall(SYS_gettid);
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  double sum = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.' || std::atol(e->d_name) == self) continue;
    std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/stat");
    std::string stat;
    std::getline(in, stat);
    // Fields after the command name in parentheses: state is the 3rd, utime the 14th, stime the 15th.
    std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    const char* p = stat.c_str() + paren + 2;
    for (int field = 3; field < 14 && *p; ++p)
      if (*p == ' ') ++field;
    char* end = nullptr;
    unsigned long long utime = std::strtoull(p, &end, 10);
    unsigned long long stime = std::strtoull(end, nullptr, 10);
    sum += static_cast<double>(utime + stime) * tick;
  }
  closedir(dir);
  return sum;
}

// Reads until the prompt; the pace counts from the first byte to the last.
bool measure(BoardClient& c, const std::string& request, std::size_t read_size, Figures& f) {
  c.send(request);
  std::string got;
  Clock::time_point first{};
  std::size_t first_chunk = 0;
  double cpu0 = other_threads_cpu_seconds();
  auto deadline = Clock::now() + std::chrono::seconds(120);
  while (Clock::now() < deadline) {
    pollfd p{c.descriptor(), POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char buf[4096];
    ssize_t n = read(c.descriptor(), buf, std::min(read_size, sizeof buf));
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
      f.board_cpu_seconds = other_threads_cpu_seconds() - cpu0;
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
  struct Reader {
    const char* name;
    std::size_t read_size;
  };
  const Reader readers[] = {{"reads of 4096", 4096}, {"one byte a read", 1}};
  double worst = 0;
  double most_cpu = 0;
  for (const Reader& reader : readers) {
    for (int r = 1; r <= runs; ++r) {
      Figures f;
      if (!measure(c, request, reader.read_size, f)) {
        std::fprintf(stderr, "sim_pace: no complete answer\n");
        return 1;
      }
      double rate = static_cast<double>(f.bytes) / f.seconds;
      double ratio = rate / wire;
      double cpu = f.board_cpu_seconds / f.seconds;
      worst = std::max(worst, std::fabs(ratio - 1.0));
      most_cpu = std::max(most_cpu, cpu);
      std::printf("%s, run %d: %zu bytes in %.3f s = %.1f bytes/s, ratio %.4f, board thread CPU %.1f %%\n",
                  reader.name, r, f.bytes, f.seconds, rate, ratio, cpu * 100);
    }
  }
  std::printf("largest deviation from the wire rate: %.2f %% (goal: within 5 %%) %s\n", worst * 100,
              worst <= 0.05 ? "OK" : "MISSED");
  std::printf("most CPU of the board's thread: %.1f %% of one core (goal: below 10 %%) %s\n", most_cpu * 100,
              most_cpu < 0.10 ? "OK" : "MISSED");
  return worst <= 0.05 && most_cpu < 0.10 ? 0 : 1;
}
