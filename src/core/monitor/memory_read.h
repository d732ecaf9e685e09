// Reading board memory with the monitor's md, into the host's shadow.
//   fetch_memory(start, end)       the md exchange: start..end into app().mem_shadow, with the
//                                  walker's progress window; what was asked for and stored
//   read_memory(start, end)        the same md exchange with nothing shown (no progress window, no
//                                  status line); what was asked for and stored
//   last_memory_fetch()            what the last fetch asked for and received
//   FetchProgress(start, end)      the progress bar of a fetch: estimate, then line()
// Online only: the caller has applied the connect rule. An empty range (end < start) sends nothing.
// A fetch that stops short says so on the status line, and a later complete one takes it back.
#pragma once

#include <cstdint>

#include "core/app_state.h"

WalkerFetch fetch_memory(std::uint16_t start, std::uint16_t end);
WalkerFetch read_memory(std::uint16_t start, std::uint16_t end);
WalkerFetch last_memory_fetch();

// The bar moves by data lines: no_of_lines rows are expected, and the percentage grows by delta
// a line (short ranges) or by one every delta lines (more than 100 lines), within 0..100.
struct FetchProgress {
  int no_of_lines = 1;
  int delta = 0;
  int percent = 0;
  int lines = 0;

  FetchProgress(std::uint16_t start, std::uint16_t end);
  // Counts one data line; true when the percentage changed (the bar is set only then).
  bool line();
};
