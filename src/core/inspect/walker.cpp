#include "core/inspect/walker.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/app_state.h"
#include "core/handlers.h"
#include "core/trace.h"
#include "core/inspect/disasm.h"
#include "core/inspect/hexdump.h"
#include "core/monitor/answers.h"
#include "core/monitor/channel.h"
#include "core/monitor/frontend.h"
#include "core/monitor/run_control.h"
#include "core/serial/port.h"

namespace {

// Reads the md answer into the shadow. Returns the address after the last byte stored.
std::uint32_t receive_rows(std::uint16_t start, std::uint16_t end) {
  auto& shadow = app().mem_shadow;
  std::uint32_t next_addr = start;

  // The echo, an empty line, a title and the column header come before the rows.
  bool answering = true;
  for (int i = 0; i < 4 && answering; ++i) answering = read_answer_line(199).status == LineStatus::Line;

  frontend().progress_open(Win::Memory, "Memory Display", "Receiving data ...", true);
  frontend().set_busy_cursor(Win::Progress, Cursor::Watch);

  FetchProgress progress(start, end);
  trace("do_display(): no_of_lines=%d, delta=%d\n", progress.no_of_lines, progress.delta);
  frontend().progress_set(progress.percent);

  // Each row waits for the line reader's silence, so a row still on the wire is read whole; a
  // silent board, a failed port, the prompt or a line that holds no row end the answer.
  while (answering && next_addr <= end) {
    AnswerLine line = read_answer_line(199);
    if (line.status != LineStatus::Line) break;
    if (!md_row_readable(line.text, static_cast<std::uint16_t>(next_addr), end))
      frontend().answer_unreadable("memory row", line.text);
    int stored = store_md_row(line.text, static_cast<std::uint16_t>(next_addr), end, shadow);
    if (stored <= 0) break;
    next_addr += static_cast<std::uint32_t>(stored);
    if (progress.line()) frontend().progress_set(progress.percent);
    pump_events(1);
  }
  // A complete answer ends with an empty line and the prompt; left unread, the next fetch
  // would store its own column header as memory.
  if (next_addr > end) read_answer_tail();

  frontend().progress_close();
  return next_addr;
}

// Tells the status line when a fetch left part of the range as the old shadow had it, and
// takes the warning back once a later fetch is complete.
void report(const WalkerFetch& result) {
  bool was_short = app().last_fetch.ended_early;
  app().last_fetch = result;
  if (result.ended_early)
    status_printf("Memory Display: received %u of %u bytes", result.received, result.requested);
  else if (was_short)
    set_status(app().board_state);
}

void fetch(std::uint16_t start, std::uint16_t end) {
  // An empty range stores nothing; its request would carry a negative count.
  if (end < start) {
    report({});
    return;
  }
  unsigned count = static_cast<unsigned>(end) - start + 1;

  frontend().set_busy_cursor(Win::Memory, Cursor::Watch);
  char request[40];
  std::snprintf(request, sizeof request, "md %x %x", static_cast<unsigned>(start), count);
  trace("do_disp_mem(): sending cmd \"%s\"\n", request);
  std::uint32_t next_addr = start;
  {
    PortExchange exchange(std::string(request) + "\n");
    sleep_ms(200);
    next_addr = receive_rows(start, end);
    frontend().set_busy_cursor(Win::Memory, Cursor::LeftPtr);
  }

  report({.requested = count, .received = next_addr - start, .ended_early = next_addr <= end});
}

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

FetchProgress::FetchProgress(std::uint16_t start, std::uint16_t end) {
  no_of_lines = (static_cast<int>(end) - static_cast<int>(start)) / 16;
  if (no_of_lines == 0) no_of_lines = 1;
  delta = no_of_lines > 100 ? no_of_lines / 100 : 100 / no_of_lines;
}

bool FetchProgress::line() {
  ++lines;
  int before = percent;
  if (no_of_lines > 100) {
    if (lines % delta == 0) percent += 1;
  } else {
    percent += delta;
  }
  percent = std::clamp(percent, 0, 100);
  return percent != before;
}

std::uint16_t walker_start() { return static_cast<std::uint16_t>(app().start_addr & 0xFFFF); }
std::uint16_t walker_end() { return static_cast<std::uint16_t>(app().end_addr & 0xFFFF); }

WalkerFetch walker_last_fetch() { return app().last_fetch; }

WalkerFetch fetch_memory(std::uint16_t start, std::uint16_t end) {
  fetch(start, end);
  return app().last_fetch;
}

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
    if (!s.offline) fetch(start, end);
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
