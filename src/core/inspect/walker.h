// The memory walker: one range of board memory, fetched into the shadow and shown as a hex dump
// or a disassembly in the walker's view.
//   disp_mem()                              menu handler: the connect rule, then open_mem_window()
//   open_mem_window()                       build the window when missing (shadow zeroed, hex dump),
//                                           then a forced fetch and a display (handlers.h)
//   do_disp_mem(start, end, view, reload)   the fetch decision, the fetch, one display
//   view_select(view, active)               a View radio item was activated; acts only when active
//   view_refresh()                          fetch the range again and display it
//   walker_last_fetch()                     what the last fetch asked for and received
//   fetch_memory(start, end)                the walker's md exchange alone: start..end into the
//                                           shadow, without the fetch decision or a display
//   walker_start(), walker_end()            the low 16 bits of the AppState range
//   FetchProgress(start, end)               the progress bar of a fetch: estimate, then line()
// GTK-free: the window itself lives in memory_window.cpp behind the front end.
#pragma once

#include <cstdint>

#include "core/app_state.h"

void disp_mem();
void do_disp_mem(std::uint16_t start, std::uint16_t end, WalkerView view, int reload);
void view_select(WalkerView view, bool active);
void view_refresh();

// WalkerFetch (core/app_state.h): what the last fetch asked for and stored; kept in app().last_fetch.
WalkerFetch walker_last_fetch();
// Online only: the caller has applied the connect rule. An empty range (end < start) sends nothing.
WalkerFetch fetch_memory(std::uint16_t start, std::uint16_t end);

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

// The range handed to do_disp_mem: every caller passes the low 16 bits of the AppState range.
std::uint16_t walker_start();
std::uint16_t walker_end();
