// What the check of a whole .ram file costs before a load sends its first byte, beside the time
// that file takes on the line: the 32 KiB program of the load benchmarks, and a file as large as
// the RAM from $4000 holds in records (48 KiB).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_program.h"
#include "core/monitor/program_check.h"

namespace {

std::string program_of(unsigned kib) {
  std::vector<std::uint8_t> bytes(kib * 1024);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 31 + (i >> 8)) & 0xFF);
  std::vector<std::size_t> pieces;
  return bench_program_text(bytes, pieces);
}

void BM_CheckProgram(benchmark::State& state) {
  const std::string text = program_of(static_cast<unsigned>(state.range(0)));
  std::size_t records = 0;
  for (auto _ : state) {
    const ProgramCheck check = check_program(text);
    records = check.records.size();
    benchmark::DoNotOptimize(check.send_size);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["records"] = static_cast<double>(records);
  state.counters["file_bytes"] = static_cast<double>(text.size());
  // Seconds the same file takes at 38400 baud 8N2, against which the check's time is spent once.
  state.counters["wire_s"] = static_cast<double>(text.size()) * WIRE_BITS_PER_BYTE / WIRE_BAUD;
}
BENCHMARK(BM_CheckProgram)->Arg(32)->Arg(48)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
