#include "gui/gtk_startup.h"

#include "core/app_state.h"
#include "core/handlers.h"
#include "core/session.h"
#include "core/wiring.h"
#include "gui/gtk_frontend.h"
#include "gui/gtk_windows.h"
#include "gui/handlers.h"
#include "gui/main_window.h"
#include "core/serial/port.h"
#include "gui/program_identity.h"

Gtk::Window* start_up() {
  set_program_icons();
  Gtk::Window* window = create_main_window();
  build_main_window(window, MainForm::Picture);
  set_window_title(window, "");
  window->show();
  register_all_windows(gtk_frontend());
  set_frontend(&gtk_frontend());
  wire_session();
  start_line_events();

  AppState& s = app();
  s.port_count = get_avail_ports();
  open_and_reset(s.portname);
  s.autostart = read_autostart();
  if (s.terminal) exec_term();
  return window;
}

void run_and_end(Gtk::Window* window) {
  // Quit may come during start-up's exchanges, before there is a loop to end.
  if (!exit_requested()) gtk_main();
  session().close_port();
  release_main_window();
  delete window;
}
