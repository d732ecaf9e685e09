#include "core/monitor/memory_read.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/trace.h"
#include "core/monitor/answers.h"
#include "core/monitor/board_outputs.h"
#include "core/monitor/channel.h"
#include "core/monitor/frontend.h"

namespace {

// Reads the md answer into the shadow. Returns the address after the last byte stored.
std::uint32_t receive_rows(Exchange& md, std::uint16_t start, std::uint16_t end, bool shown) {
  auto& shadow = app().mem_shadow;
  std::uint32_t next_addr = start;

  // The echo, an empty line, a title and the column header come before the rows.
  bool answering = true;
  for (int i = 0; i < 4 && answering; ++i) answering = md.read_line(199).status == LineStatus::Line;

  FetchProgress progress(start, end);
  if (shown) {
    frontend().progress_open(Win::Memory, "Memory Display", "Receiving data ...", true);
    frontend().set_busy_cursor(Win::Progress, Cursor::Watch);
    trace("do_display(): no_of_lines=%d, delta=%d\n", progress.no_of_lines, progress.delta);
    frontend().progress_set(progress.percent);
  }

  // Each row waits for the line reader's silence, so a row still on the wire is read whole; a
  // silent board, a failed port, the prompt or a line that holds no row end the answer.
  while (answering && next_addr <= end) {
    AnswerLine line = md.read_line(199);
    if (line.status != LineStatus::Line) break;
    const bool readable = md_row_readable(line.text, static_cast<std::uint16_t>(next_addr), end);
    if (!readable) frontend().answer_unreadable("memory row", line.text);
    int stored = store_md_row(line.text, static_cast<std::uint16_t>(next_addr), end, shadow);
    if (stored <= 0) break;
    if (readable) note_board_bytes(shadow, next_addr, static_cast<std::uint32_t>(stored));
    next_addr += static_cast<std::uint32_t>(stored);
    if (!shown) continue;
    if (progress.line()) frontend().progress_set(progress.percent);
    pump_events(1);
  }
  // A complete answer ends with an empty line and the prompt; left unread, the next fetch
  // would store its own column header as memory.
  if (next_addr > end) md.read_tail();

  if (shown) frontend().progress_close();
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

WalkerFetch last_memory_fetch() { return app().last_fetch; }

WalkerFetch fetch_memory(std::uint16_t start, std::uint16_t end) {
  // An empty range stores nothing; its request would carry a negative count.
  if (end < start) {
    report({});
    return app().last_fetch;
  }
  unsigned count = static_cast<unsigned>(end) - start + 1;

  frontend().set_busy_cursor(Win::Memory, Cursor::Watch);
  char request[40];
  std::snprintf(request, sizeof request, "md %x %x", static_cast<unsigned>(start), count);
  trace("do_disp_mem(): sending cmd \"%s\"\n", request);
  std::uint32_t next_addr = start;
  {
    Exchange md(std::string(request) + "\n");
    sleep_ms(200);
    next_addr = receive_rows(md, start, end, true);
    frontend().set_busy_cursor(Win::Memory, Cursor::LeftPtr);
  }

  report({.requested = count, .received = next_addr - start, .ended_early = next_addr <= end});
  return app().last_fetch;
}

WalkerFetch read_memory(std::uint16_t start, std::uint16_t end) {
  if (end < start) return {};
  const unsigned count = static_cast<unsigned>(end) - start + 1;
  char request[40];
  std::snprintf(request, sizeof request, "md %x %x", static_cast<unsigned>(start), count);
  trace("read_memory(): sending cmd \"%s\"\n", request);
  Exchange md(std::string(request) + "\n");
  sleep_ms(200);
  const std::uint32_t next_addr = receive_rows(md, start, end, false);
  return {.requested = count, .received = next_addr - start, .ended_early = next_addr <= end};
}
