#include "core/inspect/walker.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/session.h"
#include "core/trace.h"
#include "core/inspect/changes.h"
#include "core/inspect/disasm.h"
#include "core/inspect/hexdump.h"
#include "core/inspect/listing_cells.h"
#include "core/monitor/frontend.h"
#include "core/monitor/memory_read.h"
#include "core/monitor/run_control.h"

namespace {

// The walker's empty line comes before every listing: the listing's line n is the view text's n + 1.
constexpr std::size_t LISTING_FIRST_LINE = 1;

void display(std::uint16_t start, std::uint16_t end, WalkerView view) {
  std::string text = "\n";
  std::vector<ListingCell> cells;
  ShownState& shown = app().shown;
  shown.listing_starts.clear();
  // Where the bytes stand is asked for only when some are to be marked.
  std::vector<ListingCell>* wanted = shown.fetch_changes.empty() ? nullptr : &cells;
  switch (view) {
    case WalkerView::HexDump:
      text += render_hex_dump(app().mem_shadow, start, end, wanted);
      break;
    case WalkerView::Disassembly:
      text += render_disassembly(app().mem_shadow, start, end, wanted, &shown.listing_starts);
      break;
  }
  if (!frontend().append_view(View::Memory, text)) return;
  std::vector<ViewSpan> spans;
  for (const ListingCell& c : marked_cells(cells, shown.fetch_changes))
    spans.push_back({c.line + LISTING_FIRST_LINE, c.column, LISTING_CELL_WIDTH});
  frontend().mark_view_spans(View::Memory, spans);
  show_pc_line(false);
}

// The fetch becomes the one the next is compared with; where it differs from the one before
// is what the listings mark until the next fetch.
void remember_fetch(std::uint16_t start, unsigned received) {
  ShownState& shown = app().shown;
  const auto& shadow = app().mem_shadow;
  const FetchedBytes before{shown.fetch_start, shown.fetch_bytes};
  const FetchedBytes after{start, std::span<const std::uint8_t>(shadow.data() + start, received)};
  shown.fetch_changes = changed_addresses(before, after);
  shown.fetch_start = start;
  shown.fetch_bytes.assign(after.bytes.begin(), after.bytes.end());
}

void forget_fetches() {
  ShownState& shown = app().shown;
  shown.fetch_start = 0;
  shown.fetch_bytes.clear();
  shown.fetch_changes.clear();
  shown.listing_starts.clear();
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

void show_pc_line(bool scroll) {
  const ShownState& shown = app().shown;
  if (!frontend().window_exists(Win::Memory)) return;
  // A hex dump holds no instruction lines: no line is highlighted.
  std::optional<std::size_t> line;
  if (shown.pc) line = instruction_line(shown.listing_starts, *shown.pc);
  if (line) *line += LISTING_FIRST_LINE;
  frontend().highlight_view_line(View::Memory, line, scroll && line.has_value());
}

void open_mem_window() {
  trace("do_disp_mem()\n");
  if (!frontend().window_exists(Win::Memory)) {
    forget_fetches();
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
    if (!session().offline()) remember_fetch(start, fetch_memory(start, end).received);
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
