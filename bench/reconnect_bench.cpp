// What waiting for a lost port costs: one try to open the name again, about two a second, from
// the session's timer (nothing runs between tries). "share_%" is that rate times the time of one
// call, as a percentage of one core; the goal is that waiting costs nothing measurable.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "core/app_state.h"
#include "core_reset.h"
#include "core/handlers.h"
#include "core/monitor/reconnect.h"

namespace {

constexpr double TRIES_PER_SECOND = 2.0;

void waiting_for(const std::string& name) {
  reset_core();
  // No published boards of the user's own in the count.
  setenv("XDG_RUNTIME_DIR", "/nonexistent-trelliq-bench", 1);
  app().portname = name;
  start_line_watch();
}

template <typename F>
void timed(benchmark::State& state, double per_second, F&& call) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) call();
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  const double per_call = ns / static_cast<double>(state.iterations());
  state.counters["share_%"] = per_call * per_second / 1e7;
}

// A try while the name is not there: one lookup of the path.
void BM_TryWhileTheNameIsGone(benchmark::State& state) {
  waiting_for("/dev/ttyUSB77");
  timed(state, TRIES_PER_SECOND, [] { benchmark::DoNotOptimize(try_line_back()); });
}
BENCHMARK(BM_TryWhileTheNameIsGone)->Unit(benchmark::kMicrosecond);

// The dearest try: the name is there but cannot be opened (a node that is no terminal, as while
// the system still sets a re-plugged adapter's permissions), so the port table is read again
// from sysfs and the open is made and refused.
void BM_TryWhileTheNameCannotBeOpened(benchmark::State& state) {
  waiting_for("/dev/null");
  timed(state, TRIES_PER_SECOND, [] { benchmark::DoNotOptimize(try_line_back()); });
}
BENCHMARK(BM_TryWhileTheNameCannotBeOpened)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
