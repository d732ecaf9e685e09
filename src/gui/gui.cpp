/*
 * Holds the main window and a slot for each other window, and routes each request for a Win, View
 * or Field to the window that is open. A request that finds its window closed gets nullptr or is
 * dropped. Shutdown has two steps: end_main_loop sets the exit flag and quits the loop, and
 * close_main later frees the windows and clears the flag.
 */
#include "gui/gui.h"

#include "core/monitor/terminal_log.h"

#include "core/monitor/reconnect.h"
#include "core/session.h"

Gui& gui() {
  static Gui the_gui;
  return the_gui;
}

Gui::~Gui() = default;

MainWindow& Gui::open_main() {
  // This also stops the line reader, so read_line has to come after open_main.
  close_main();
  main_ = std::make_unique<MainWindow>();
  return *main_;
}

void Gui::close_all_but_main() {
  registers.close();
  address.close();
  memory.close();
  io.close();
  clock.close();
  version.close();
  save.close();
  port.close();
  step.close();
  progress.close();
}

void Gui::close_main() {
  // GTK's destroy-with-parent does not reach a window whose C++ object owns it: they go first.
  close_all_but_main();
  if (main_) {
    // main_ is still set here, so code that runs during this teardown still finds the window
    // through main().
    main_->destroy_content();
    main_.reset();
  }
  stop_reading_line();
  exit_requested_ = false;
}

Gtk::Window* Gui::window_of(Win win) const {
  switch (win) {
    case Win::Main:
      return main_.get();
    case Win::Registers:
      return registers.get();
    case Win::Memory:
      return memory.get();
    case Win::Io:
      return io.get();
    case Win::Clock:
      return clock.get();
    case Win::Version:
      return version.get();
    case Win::Save:
      return save.get();
    case Win::Port:
      return port.get();
    case Win::Address:
      return address.get();
    case Win::Progress:
      return progress.get();
  }
  return nullptr;
}

bool Gui::create_window(Win win) {
  switch (win) {
    case Win::Main:
    case Win::Progress:
      // The front end's own: they exist or not, nothing builds them here.
      return window_exists(win);
    case Win::Registers:
      if (!registers) registers.open(main());
      return true;
    case Win::Memory:
      if (!memory) memory.open(main());
      return true;
    case Win::Io:
      if (!io) io.open(main());
      return true;
    case Win::Clock:
      return do_cpu_clk(clock, main());
    case Win::Version:
      // Modal, so no second one is asked for while one is open; one left over is replaced.
      version.open(main());
      return true;
    case Win::Save:
      if (!save) do_save_ram(save, main());
      return true;
    case Win::Port:
      if (!port) do_set_comm_port(port, main());
      return true;
    case Win::Address:
      return false;  // opened by goto_address
  }
  return false;
}

void Gui::set_field(Field field, std::string_view text) {
  // The first open window that takes the field ends the search; a closed slot is passed over.
  if (registers && registers->show_field(field, text)) return;
  if (io && io->show_field(field, text)) return;
  if (version) version->show_field(field, text);
}

void Gui::mark_field(Field field, bool changed) {
  if (registers && registers->mark_field(field, changed)) return;
  if (io) io->mark_field(field, changed);
}

Gtk::TextView* Gui::view_of(View view) const {
  switch (view) {
    case View::Terminal:
      return main_ ? main_->term_view() : nullptr;
    case View::Memory:
      return memory ? &memory->view() : nullptr;
  }
  return nullptr;
}

void Gui::select_walker_view(WalkerView view) {
  if (memory) memory->select_view(view);
}

void Gui::read_line() {
  // A reader that already exists is kept; a new one is built only after stop_reading_line.
  if (!line_events_) line_events_ = std::make_unique<GlibLineEvents>(session());
}

void Gui::end_main_loop() {
  exit_requested_ = true;
  stop_line_watch();
  stop_terminal_log();
  // This ends the innermost loop only. With a message box up the level is 2: its loop ends,
  // message_box then sees exit_requested() at level 1 and quits the main loop.
  if (gtk_main_level() > 0) gtk_main_quit();
}
