// The terminal form of the main window: a console on the monitor.
//   exec_term()                     open or close the terminal (declared in gui/handlers.h)
//   TerminalPane                    the terminal's view in its scroller, with what its key handler
//                                   keeps from one edit to the next; the terminal form holds one
//     view()                        the text view
//     take_key()                    take the last edit back out of the view; the key code, 0 for none
//   term_take_key(view, take_back)  the same for a view and its take-back length; 0 for no view
#pragma once

#include <gtkmm.h>

#include <cstdint>

std::uint8_t term_take_key(Gtk::TextView* view, int& take_back);

class TerminalPane : public Gtk::ScrolledWindow {
 public:
  TerminalPane();
  Gtk::TextView& view() { return view_; }
  std::uint8_t take_key() { return term_take_key(&view_, take_back_); }

 private:
  // The buffer's "end-user-action": send the key just typed.
  void viewer_callback();

  Gtk::TextView view_;
  // Characters the view held at the previous key event, before that event's take-back.
  int take_back_ = 0;
};
