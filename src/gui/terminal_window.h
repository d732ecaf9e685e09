// The terminal form of the main window: a console on the monitor.
//   exec_term()            open or close the terminal (declared in gui/handlers.h)
//   viewer_callback()      the terminal buffer's "end-user-action": send the key just typed
//   term_take_key(view)    take the last edit back out of the view; the key code, 0 for none
//   reset_take_back()      a new terminal view starts with take-back length 0
#pragma once

#include <gtkmm.h>

#include <cstdint>

void viewer_callback();
std::uint8_t term_take_key(Gtk::TextView* view);
void reset_take_back();
