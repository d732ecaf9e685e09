// The poll's own work on one full read: it runs every 20 ms on the GUI thread, so it must
// stay far below that. Measured: the announcement scan, the text made fit for a view, and a
// poll of a quiet open line (the read that finds nothing, and the look at whether the device
// node is still there).
#include <benchmark/benchmark.h>

#include <string>

#include "core/app_state.h"
#include "core_reset.h"
#include "core/handlers.h"
#include "core/view_text.h"
#include "core/monitor/announce.h"
#include "core/serial/port.h"
#include "pty_pair.h"

namespace {

// 200 bytes of ordinary monitor output, with no announcement in it: the scan's longest path.
std::string plain_read() {
  std::string s;
  while (s.size() < 200) s += "4000: 00 01 02 03 04 05 06 07  ........\r\n";
  s.resize(200);
  return s;
}

void BM_ScanPlainRead(benchmark::State& state) {
  const std::string text = plain_read();
  std::string tail = text.substr(text.size() - ANNOUNCEMENT_TAIL_MAX);
  for (auto _ : state) {
    AnnouncementScan scan = scan_announcements(tail, text);
    benchmark::DoNotOptimize(scan);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long>(text.size()));
}
BENCHMARK(BM_ScanPlainRead)->Unit(benchmark::kNanosecond);

void BM_ScanSplitHeader(benchmark::State& state) {
  const std::string tail = "\r\nregister du";
  const std::string text = "mp\r\nPC  = $4000\r\nIR  = $00\r\n";
  for (auto _ : state) {
    AnnouncementScan scan = scan_announcements(tail, text);
    benchmark::DoNotOptimize(scan);
  }
}
BENCHMARK(BM_ScanSplitHeader)->Unit(benchmark::kNanosecond);

void BM_ViewTextOfARead(benchmark::State& state) {
  std::string text = plain_read();
  text[50] = '\xB0';  // one stray byte, shown as its Latin-1 character
  for (auto _ : state) benchmark::DoNotOptimize(to_view_text(text));
  state.SetBytesProcessed(state.iterations() * static_cast<long>(text.size()));
}
BENCHMARK(BM_ViewTextOfARead)->Unit(benchmark::kNanosecond);

void BM_QuietPollOfAnOpenLine(benchmark::State& state) {
  reset_core();
  PtyPair pty;
  open_port(pty.slave_path());
  if (!session().connected()) {
    state.SkipWithError("cannot open a pseudo-terminal");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(poll_port());
  if (!session().connected()) state.SkipWithError("the line was taken for lost");
  reset_core();
}
BENCHMARK(BM_QuietPollOfAnOpenLine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
