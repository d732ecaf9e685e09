// Rendering speed of the memory walker's two views over the whole address space.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/inspect/disasm.h"
#include "core/inspect/hexdump.h"
#include "core/memory_shadow.h"

namespace {

// The seed is fixed, so every benchmark and every run renders the same bytes and their times can
// be compared.
std::unique_ptr<MemoryShadow> sample_memory() {
  auto shadow = std::make_unique<MemoryShadow>();
  std::uint32_t x = 12345;
  for (auto& b : *shadow) {
    x = x * 1103515245u + 12345u;  // a mix of opcodes, forms and characters
    // The low bits of this generator repeat quickly (bit 0 just alternates), so the byte comes
    // from bits 16 to 23. The first x is 0xD3DC167E, which stores 0xDC.
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return shadow;
}

void BM_HexDumpWholeMemory(benchmark::State& state) {
  auto shadow = sample_memory();
  for (auto _ : state) benchmark::DoNotOptimize(render_hex_dump(*shadow, 0x0000, 0xFFFF));
  // Both range ends are included: 0x0000 to 0xFFFF is 65536 bytes a pass.
  state.SetBytesProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_HexDumpWholeMemory)->Unit(benchmark::kMillisecond);

void BM_DisassemblyWholeMemory(benchmark::State& state) {
  // Filled before the loop, so the fill is not timed.
  auto shadow = sample_memory();
  for (auto _ : state) benchmark::DoNotOptimize(render_disassembly(*shadow, 0x0000, 0xFFFF));
  state.SetBytesProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_DisassemblyWholeMemory)->Unit(benchmark::kMillisecond);

void BM_HexDumpDefaultRange(benchmark::State& state) {
  auto shadow = sample_memory();
  // 256 bytes a call, 0x4000 through 0x40FF.
  for (auto _ : state) benchmark::DoNotOptimize(render_hex_dump(*shadow, 0x4000, 0x40FF));
}
BENCHMARK(BM_HexDumpDefaultRange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
