/*
 * start_up() shows the main window and installs the GTK front end before it opens the port and
 * resets the board. run_and_end() follows it, and closes the port before the main window.
 */
#include "gui/gtk_startup.h"

#include "core/app_state.h"
#include "core/session.h"
#include "core/wiring.h"
#include "gui/gtk_frontend.h"
#include "gui/gui.h"
#include "core/handlers.h"
#include "gui/handlers.h"
#include "gui/main_window.h"
#include "core/serial/port.h"
#include "gui/program_identity.h"

MainWindow* start_up() {
  set_program_icons();
  MainWindow* window = &gui().open_main();
  window->build(MainForm::Picture);
  window->set_title_suffix("");
  window->show();
  set_frontend(&gtk_frontend());
  wire_session();
  gui().read_line();

  AppState& s = app();
  s.port_count = get_avail_ports();
  open_and_reset(s.portname);
  s.autostart = read_autostart();
  if (s.terminal) exec_term();
  return window;
}

void run_and_end() {
  // Quit may come during start-up's exchanges, before there is a loop to end.
  if (!exit_requested()) gtk_main();
  // Also reached when the loop was skipped, so an early quit still closes the port.
  session().close_port();
  gui().close_main();
}
