// The program's GUI: the main window, one slot for each other kind of window, and the GTK front
// end through which the board operations reach them (core/monitor/frontend.h).
//   gui()                        the one GUI
//   open_main()                  a new main window, empty until MainWindow::build gives it a form
//   close_main()                 every other window closed, the main window freed; the program is no
//                                longer told to end
//   read_line() / stop_reading_line()   the main loop reads the session's line (the poll, when the
//                                port is readable) from start-up until the program is told to end
//   line_event_sources()         GLib sources held for the line: the descriptor's watch and the
//                                session's one timer (0, 1 or 2)
//   main()                       the main window, or nullptr
//   window_of(win)               the open window of a Win (Main, Progress and the slots), or nullptr
//   window_exists(win)           it is open
//   create_window(win)           open it when it is closed (the clock dialog reads its divider on
//                                every call, the version window is built anew); false for the main
//                                and progress windows when absent and for the address dialog, which
//                                only goto_address opens
//   set_field(field, text)       the entry of the open inspector that shows field; dropped otherwise
//   mark_field(field, changed)   that entry shown as changed, or not
//   view_of(view)                the terminal's or the memory walker's text view, or nullptr
//   select_walker_view(view)     the walker's View radio item, when the walker is open
//   end_main_loop()              what closing the main window does: the line watch stops, the main
//                                loop ends, and exit_requested() holds
//   frontend() / use_frontend(fe)  the GTK front end in use: the program's own, or one that a
//                                window test or a benchmark puts in its place before start-up
// The slots (gui/window_lifetime.h): registers, memory, address, io, clock, version, save, port,
// step (the Debug menu's dialogs), progress. Each window's header says how it is built; the ones with more to do on opening than
// building have an opener there (do_cpu_clk, do_save_ram, do_set_comm_port, goto_address).
#pragma once

#include <memory>
#include <string_view>

#include "core/monitor/frontend.h"
#include "gui/address_dialog.h"
#include "gui/clock_window.h"
#include "gui/gtk_frontend.h"
#include "gui/io_window.h"
#include "gui/line_events.h"
#include "gui/main_window.h"
#include "gui/memory_window.h"
#include "gui/port_dialog.h"
#include "gui/progress_window.h"
#include "gui/registers_window.h"
#include "gui/save_dialog.h"
#include "gui/step_dialog.h"
#include "gui/version_window.h"
#include "gui/window_lifetime.h"

class Gui {
  // Declared before the slots: when the GUI goes, the main window goes after the others, and
  // the program's own front end last.
  GtkFrontend own_frontend_;
  GtkFrontend* frontend_ = &own_frontend_;
  std::unique_ptr<MainWindow> main_;

 public:
  Gui() = default;
  ~Gui();  // what is still open goes at once: no main loop runs any more
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;

  MainWindow& open_main();
  void close_main();
  MainWindow* main() const { return main_.get(); }

  void read_line();
  void stop_reading_line() { line_events_.reset(); }
  int line_event_sources() const { return line_events_ ? line_events_->sources() : 0; }

  Gtk::Window* window_of(Win win) const;
  bool window_exists(Win win) const { return window_of(win) != nullptr; }
  bool create_window(Win win);
  void set_field(Field field, std::string_view text);
  void mark_field(Field field, bool changed);
  Gtk::TextView* view_of(View view) const;
  void select_walker_view(WalkerView view);

  void end_main_loop();
  bool exit_requested() const { return exit_requested_; }

  GtkFrontend& frontend() const { return *frontend_; }
  void use_frontend(GtkFrontend& fe) { frontend_ = &fe; }

  WindowSlot<RegistersWindow> registers;
  WindowSlot<MemoryWindow> memory;
  WindowSlot<AddressDialog> address;
  WindowSlot<IoWindow> io;
  WindowSlot<ClockDialog> clock;
  WindowSlot<VersionWindow> version;
  WindowSlot<SaveDialog> save;
  WindowSlot<PortDialog> port;
  WindowSlot<StepDialog> step;
  WindowSlot<ProgressWindow> progress;

 private:
  void close_all_but_main();

  bool exit_requested_ = false;
  std::unique_ptr<GlibLineEvents> line_events_;
};

// GTK runs one main loop per process, and the menu table, the buttons and the core's front end
// reach the windows from plain functions with no object to hand: so the GUI is process-wide.
Gui& gui();
