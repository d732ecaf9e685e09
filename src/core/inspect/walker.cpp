#include "core/inspect/walker.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/app_state.h"
#include "core/session.h"
#include "core/trace.h"
#include "core/inspect/disasm.h"
#include "core/inspect/hexdump.h"
#include "core/monitor/frontend.h"
#include "core/monitor/memory_read.h"
#include "core/monitor/run_control.h"

namespace {

void display(std::uint16_t start, std::uint16_t end, WalkerView view) {
  std::string text = "\n";
  switch (view) {
    case WalkerView::HexDump:
      text += render_hex_dump(app().mem_shadow, start, end);
      break;
    case WalkerView::Disassembly:
      text += render_disassembly(app().mem_shadow, start, end);
      break;
  }
  frontend().append_view(View::Memory, text);
}

}  // namespace

std::uint16_t walker_start() { return static_cast<std::uint16_t>(app().start_addr & 0xFFFF); }
std::uint16_t walker_end() { return static_cast<std::uint16_t>(app().end_addr & 0xFFFF); }

WalkerFetch walker_last_fetch() { return last_memory_fetch(); }

void install_memory_display() { session().poll.memory_display = open_mem_window; }

void disp_mem() {
  trace("disp_mem()\n");
  if (connect_rule()) open_mem_window();
}

void open_mem_window() {
  trace("do_disp_mem()\n");
  if (!frontend().window_exists(Win::Memory)) {
    app().mem_shadow.fill(0);
    app().dmode = WalkerView::HexDump;
    if (!frontend().create_window(Win::Memory)) return;
  }
  do_disp_mem(walker_start(), walker_end(), app().dmode, 1);
}

void do_disp_mem(std::uint16_t start, std::uint16_t end, WalkerView view, int reload) {
  trace("do_disp_mem(): start=0x%4.4x, end=0x%4.4x, mode=%d, reload=%d\n", start, end, static_cast<int>(view),
        reload);
  AppState& s = app();
  bool wanted = reload != 0 || start < s.fetched_start || end > s.fetched_end;
  if (wanted) {
    s.fetched_start = start;
    s.fetched_end = end;
    // Offline nothing is fetched: the shadow is shown as it is.
    if (!session().offline()) fetch_memory(start, end);
  }
  display(start, end, view);
}

void view_select(WalkerView view, bool active) {
  // Both radio items report a switch; only the one switched on redisplays.
  if (!active) return;
  app().dmode = view;
  trace("view_select(): dmode=%d\n", static_cast<int>(view));
  do_disp_mem(walker_start(), walker_end(), app().dmode, 0);
}

void view_refresh() {
  trace("view_refresh()\n");
  do_disp_mem(walker_start(), walker_end(), app().dmode, 1);
}
