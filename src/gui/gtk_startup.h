// The start-up sequence after option parsing, on an open display.
//   start_up()     the program icon set; the GUI's main window built, titled and shown; the GTK front end
//                  installed; ports listed; the port opened and the board reset; the autostart
//                  flag read; the terminal opened when the option asks. Returns the main window.
//   run_and_end()  the main loop (unless the program was already told to end), then the port
//                  closed and the GUI's windows gone
#pragma once

class MainWindow;

MainWindow* start_up();
void run_and_end();
