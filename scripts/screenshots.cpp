// make screenshots: every window of the loader, on a virtual board, each written as a PNG.
// Runs on the display it is given (make screenshots gives it a private Xvfb). An example program
// is loaded first, so the memory, disassembly and register windows show a program.
// Usage: screenshots OUTPUT_DIR EXAMPLE.ram
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "core/app_state.h"
#include "core/handlers.h"
#include "core/monitor/load.h"
#include "gui/address_dialog.h"
#include "gui/gtk_frontend.h"
#include "gui/gtk_startup.h"
#include "gui/handlers.h"
#include "gui/main_window.h"
#include "gui/program_identity.h"
#include "gui/terminal_window.h"
#include "virtual_board.h"

namespace {

std::string g_out;
int g_failures = 0;

void pump() {
  for (int i = 0; i < 1000 && gtk_events_pending(); ++i) gtk_main_iteration();
}

bool wait_until(const std::function<bool()>& cond, int timeout_ms = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

Glib::RefPtr<Gdk::Pixbuf> capture(Gtk::Window& w) {
  auto gw = w.get_window();
  return Gdk::Pixbuf::create(gw, 0, 0, gw->get_width(), gw->get_height());
}

bool same_pixels(const Glib::RefPtr<Gdk::Pixbuf>& a, const Glib::RefPtr<Gdk::Pixbuf>& b) {
  if (!a || !b || a->get_width() != b->get_width() || a->get_height() != b->get_height()) return false;
  const auto size = static_cast<std::size_t>(a->get_rowstride()) * static_cast<std::size_t>(a->get_height() - 1) +
                    static_cast<std::size_t>(a->get_width() * a->get_n_channels());
  return std::equal(a->get_pixels(), a->get_pixels() + size, b->get_pixels());
}

// Raises the window, waits until it is drawn and two captures in a row agree, and saves it.
void shoot(Gtk::Window* w, const char* name) {
  if (w == nullptr) {
    std::fprintf(stderr, "screenshots: no window for %s\n", name);
    ++g_failures;
    return;
  }
  w->present();
  if (!wait_until([w] { return w->get_window() && w->get_window()->is_viewable(); })) {
    std::fprintf(stderr, "screenshots: %s did not appear\n", name);
    ++g_failures;
    return;
  }
  Glib::RefPtr<Gdk::Pixbuf> last;
  for (int tries = 0; tries < 100; ++tries) {
    wait_until([] { return !gtk_events_pending(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pump();
    auto now = capture(*w);
    if (same_pixels(now, last)) break;
    last = now;
  }
  const std::string path = g_out + "/" + name + ".png";
  try {
    last->save(path, "png");
    std::printf("%s (%dx%d)\n", path.c_str(), last->get_width(), last->get_height());
  } catch (const Glib::Error& e) {
    std::fprintf(stderr, "screenshots: %s: %s\n", path.c_str(), e.what().c_str());
    ++g_failures;
  }
}

Gtk::Window* window(Win win) { return gtk_frontend().window_of(win); }

// A window that runs its own loop (a message box) is shot and closed from inside that loop.
void shoot_from_inside(const std::function<void()>& open, const char* title, const char* name) {
  Glib::signal_timeout().connect_once(
      [title, name] {
        Gtk::Window* box = nullptr;
        for (Gtk::Window* w : Gtk::Window::list_toplevels())
          if (w->get_visible() && w->get_title() == title) box = w;
        shoot(box, name);
        if (box) box->close();
      },
      100);
  open();
}

// Types a line into the terminal as the user would: each key goes to the board as its byte.
void type_in_terminal(const std::string& text) {
  MainWindow* window = main_window();
  TerminalPane* pane = window ? window->terminal() : nullptr;
  if (pane == nullptr) return;
  for (char c : text) {
    pane->type(std::string(1, c));
    pump();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: screenshots OUTPUT_DIR EXAMPLE.ram\n");
    return 2;
  }
  g_out = argv[1];
  const std::string example = argv[2];
  // As trelliq_load does: the toolkit's own start-up sets a class from the program name (and
  // drops one set before it), so the identity comes after the toolkit has taken its options.
  gtk_parse_args(&argc, &argv);
  set_program_identity();
  if (!gtk_open_display(&argc, &argv)) {
    std::fprintf(stderr, "screenshots: cannot open the display\n");
    return 1;
  }

  BoardOptions options;
  options.publish = true;  // the port dialog lists it, as it lists a board on a real desk
  VirtualBoard board(options);
  if (!board.start()) {
    std::fprintf(stderr, "screenshots: the virtual board did not start: %s\n", board.last_error().c_str());
    return 1;
  }
  app().portname = board.slave_path();
  Gtk::Window* main = start_up();
  if (load_file(example).outcome != LoadOutcome::Loaded) {
    std::fprintf(stderr, "screenshots: %s did not load\n", example.c_str());
    ++g_failures;
  }
  shoot(main, "main");

  disp_mem();
  shoot(window(Win::Memory), "memory");
  gtk_frontend().select_walker_view(WalkerView::Disassembly);  // opens at its first line
  shoot(window(Win::Memory), "disassembler");
  goto_address(2);
  shoot(window(Win::Address), "address");
  if (Gtk::Window* w = window(Win::Address)) w->close();
  gtk_frontend().select_walker_view(WalkerView::HexDump);
  if (Gtk::Window* w = window(Win::Memory)) w->close();

  // Each window opened as its menu item opens it, shot, and closed again.
  const std::pair<void (*)(), std::pair<Win, const char*>> windows[] = {
      {do_step, {Win::Registers, "registers"}}, {disp_io, {Win::Io, "io"}},
      {set_cpu_clock, {Win::Clock, "clock"}},   {version_info, {Win::Version, "version"}},
      {save_ram, {Win::Save, "save"}},          {set_comm_port, {Win::Port, "port"}},
  };
  for (const auto& [open, shot] : windows) {
    open();
    shoot(window(shot.first), shot.second);
    if (Gtk::Window* w = window(shot.first)) w->close();
  }
  shoot_from_inside(help_about, "About Trelliq Loader Utility", "about");

  exec_term();
  type_in_terminal("md 4000 10\n");
  wait_until([] { return term_view() && term_view()->get_buffer()->get_text().find("# ", 20) != Glib::ustring::npos; });
  shoot(main_window(), "terminal");

  exit_program();
  run_and_end();
  board.stop();
  return g_failures == 0 ? 0 : 1;
}
