// The memory walker's display of the whole address space, as a hex dump and as a disassembly,
// against the cost of one bulk insert of the same text into a fresh text view. Needs a display
// (run it under scripts/with-display.sh).
//   walker_render_bench [runs]   runs of each measurement; the median is printed (default 5)
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core_reset.h"
#include "gui/gtk_frontend.h"
#include "gui/gui.h"
#include "core/handlers.h"
#include "core/inspect/disasm.h"
#include "core/inspect/hexdump.h"
#include "gui/memory_window.h"
#include "core/inspect/walker.h"

namespace {

using Clock = std::chrono::steady_clock;

void settle() {
  while (gtk_events_pending()) gtk_main_iteration();
}

void fill_shadow() {
  std::uint32_t x = 12345;
  for (auto& b : app().mem_shadow) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs the loop for a while longer, so that scrolls waiting for a frame are done.
void run_frames(int ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) {
    if (gtk_events_pending())
      gtk_main_iteration();
    else
      g_usleep(1000);
  }
}

// How far down the view's last display left it: 1.0 is scrolled to the end.
double scrolled_fraction(Gtk::TextView* view) {
  auto adj = view->get_vadjustment();
  double bottom = adj->get_upper() - adj->get_page_size();
  return bottom <= 0 ? 1.0 : adj->get_value() / bottom;
}

struct Display {
  double seconds = 0;
  double scrolled = 0;
};

// One display of the whole memory in a freshly opened walker; seconds until the view has
// taken the text and handled what that caused.
Display walker_display(int mode) {
  open_mem_window();  // offline: shows the default range from a zeroed shadow
  fill_shadow();
  settle();
  auto t0 = Clock::now();
  do_disp_mem(0x0000, 0xFFFF, static_cast<WalkerView>(mode), 0);
  settle();
  Display d;
  d.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  run_frames(300);
  d.scrolled = scrolled_fraction(mem_view());
  gui().memory.close();
  settle();
  return d;
}

// The same text in one insert into a fresh view of the same size and font; with `scroll`, then
// scrolled to a mark at its end as every append to a view is.
double bulk_insert(const std::string& text, bool scroll) {
  Gtk::Window window;
  window.set_size_request(640, 450);
  Gtk::ScrolledWindow scrolled;
  scrolled.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  Gtk::TextView view;
  auto css = Gtk::CssProvider::create();
  css->load_from_data("textview { font-family: monospace; font-size: 10pt; }");
  view.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  scrolled.add(view);
  window.add(scrolled);
  window.show_all();
  settle();
  auto t0 = Clock::now();
  view.get_buffer()->insert(view.get_buffer()->end(), text);
  if (scroll) view.scroll_to(view.get_buffer()->create_mark("last_pos", view.get_buffer()->end(), false));
  settle();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  int gargc = 0;
  char** gargv = nullptr;
  if (!gtk_open_display(&gargc, &gargv)) {
    std::fprintf(stderr, "walker_render_bench: no display\n");
    return 1;
  }
  reset_core();
  go_offline();
  app().board_state = BoardState::Offline;
  set_frontend(&gtk_frontend());

  const char* names[] = {"hex dump", "disassembly"};
  for (int mode = 0; mode < 2; ++mode) {
    std::vector<double> walker, bulk, scrolled_bulk;
    double scrolled = 1.0;
    std::size_t chars = 0;
    for (int r = 0; r < runs; ++r) {
      Display d = walker_display(mode);
      walker.push_back(d.seconds);
      scrolled = std::min(scrolled, d.scrolled);
      fill_shadow();
      std::string text = "\n" + (mode == 0 ? render_hex_dump(app().mem_shadow, 0x0000, 0xFFFF)
                                           : render_disassembly(app().mem_shadow, 0x0000, 0xFFFF));
      chars = text.size();
      bulk.push_back(bulk_insert(text, false));
      scrolled_bulk.push_back(bulk_insert(text, true));
    }
    double w = median(walker), b = median(bulk), sb = median(scrolled_bulk);
    std::printf("walker %-11s $0000-$FFFF: %zu characters\n", names[mode], chars);
    std::printf("  walker display       %.1f ms (median of %d)\n", w * 1000, runs);
    std::printf("  one bulk insert      %.1f ms (median of %d)\n", b * 1000, runs);
    std::printf("  ratio                %.3f (goal <= 1.5)\n", w / b);
    std::printf("  bulk insert, then scroll_to(end mark)   %.1f ms; walker / that %.3f\n", sb * 1000, w / sb);
    std::printf("  view scrolled to     %.1f %% of its end (lowest of %d)\n", scrolled * 100, runs);
  }
  set_frontend(nullptr);
  return 0;
}
