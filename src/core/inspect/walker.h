// The memory walker: one range of board memory, fetched into the shadow and shown as a hex dump
// or a disassembly in the walker's view.
//   disp_mem()                              menu handler: the connect rule, then open_mem_window()
//   open_mem_window()                       build the window when missing (shadow zeroed, hex dump),
//                                           then a forced fetch and a display (handlers.h)
//   do_disp_mem(start, end, view, reload)   the fetch decision, the fetch, one display
//   view_select(view, active)               a View radio item was activated; acts only when active
//   view_refresh()                          fetch the range again and display it
//   walker_last_fetch()                     what the last fetch asked for and received
//   walker_start(), walker_end()            the low 16 bits of the AppState range
//   show_pc_line(scroll)                    the line at the program counter highlighted in the
//                                           disassembly last shown, when it holds the PC's address
// Each display marks the bytes that differ from the same addresses in the walker's fetch before
// the last one (core/inspect/changes.h).
// The md exchange itself is core/monitor/memory_read.h (fetch_memory).
// GTK-free: the window itself lives in memory_window.cpp behind the front end.
#pragma once

#include <cstdint>

#include "core/app_state.h"
#include "core/monitor/memory_read.h"

void disp_mem();
void open_mem_window();
// A memory display the board announces by itself opens the walker (the poll tells the session).
void install_memory_display();
void do_disp_mem(std::uint16_t start, std::uint16_t end, WalkerView view, int reload);
void view_select(WalkerView view, bool active);
void view_refresh();

// WalkerFetch (core/app_state.h): what the last fetch asked for and stored; kept in app().last_fetch.
WalkerFetch walker_last_fetch();

// The range handed to do_disp_mem: every caller passes the low 16 bits of the AppState range.
std::uint16_t walker_start();
std::uint16_t walker_end();

// scroll: the line is brought into view too (after a step).
void show_pc_line(bool scroll);
