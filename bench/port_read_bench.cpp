// The host's own reading pace on a pseudo-terminal: the line reader and wait_for_string fetch
// one request per byte (no buffer of their own), and must still keep up with the board's line,
// 3490.9 bytes per second at 38400 baud 8N2.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "core/app_state.h"
#include "core_reset.h"
#include "core/monitor/channel.h"
#include "pty_pair.h"
#include "core/serial/port.h"

namespace {

constexpr double LINE_BYTES_PER_SECOND = 38400.0 / 11.0;

// 64 md rows of 16 bytes: the answer to a 1 KiB memory range.
std::string md_rows() {
  std::string rows;
  for (int r = 0; r < 64; ++r)
    rows += "4" + std::to_string(100 + r) +
            ": 00 11 22 33 44 55 66 77  88 99 aa bb cc dd ee ff  ................\r\n";
  return rows;
}

struct OpenPty {
  OpenPty() {
    reset_core();
    open_port(pty.slave_path());
  }
  ~OpenPty() { session().close_port(); }
  PtyPair pty;
};

void BM_ReadAnswerLines(benchmark::State& state) {
  OpenPty p;
  if (!session().connected()) {
    state.SkipWithError(last_open_error().c_str());
    return;
  }
  const std::string rows = md_rows();
  for (auto _ : state) {
    std::thread board([&] { p.pty.send(rows); });
    for (int i = 0; i < 64; ++i) benchmark::DoNotOptimize(Exchange().read_line());
    board.join();
  }
  state.SetBytesProcessed(static_cast<long>(state.iterations() * rows.size()));
  // How many times the line's rate the host reads at.
  state.counters["line_rate_multiple"] =
      benchmark::Counter(static_cast<double>(state.iterations() * rows.size()) / LINE_BYTES_PER_SECOND,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadAnswerLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WaitForStringThroughALoadEcho(benchmark::State& state) {
  OpenPty p;
  if (!session().connected()) {
    state.SkipWithError(last_open_error().c_str());
    return;
  }
  const std::string answer = md_rows() + "Success!\r\n# ";
  for (auto _ : state) {
    std::thread board([&] { p.pty.send(answer); });
    if (Exchange().wait_for_string("Success!") != 0) state.SkipWithError("pattern not found");
    board.join();
    char buf[64];
    while (session().read(buf, sizeof buf) > 0) {
    }
  }
  state.SetBytesProcessed(static_cast<long>(state.iterations() * answer.size()));
}
BENCHMARK(BM_WaitForStringThroughALoadEcho)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
