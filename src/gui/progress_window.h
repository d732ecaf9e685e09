// The one progress window of a long operation (a load, a save, a fetch): its text, a bar when
// asked for, and a Cancel button when the operation offers one. The front end's progress_* calls
// (gui/gtk_frontend.cpp) run it.
//   ProgressWindow(slot, parent, title, text, with_bar)  built and shown, modal on parent
//   wait_drawn()        returns once the window is painted (at most a second): the operation
//                       behind it may not return to the main loop for a while
//   set_percent(p)      the bar shows p, clamped to 0..100; nothing without a bar
//   offer_cancel()      a Cancel button below the text (once), painted before the operation goes
//                       on; Escape presses it
//   cancelled()         Cancel (or the window manager's close, once Cancel is offered) was pressed
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string_view>

#include "gui/window_keys.h"
#include "gui/window_lifetime.h"

class ProgressWindow : public Gtk::Window {
 public:
  ProgressWindow(WindowSlot<ProgressWindow>& slot, Gtk::Window* parent, std::string_view title,
                 std::string_view text, bool with_bar);
  void set_percent(int percent);
  void offer_cancel();
  bool cancelled() const { return cancelled_; }
  void wait_drawn();

 private:
  Gtk::Box vbox_;
  Gtk::Label label_;
  std::unique_ptr<Gtk::ProgressBar> bar_;  // with a bar only
  std::unique_ptr<Gtk::Button> cancel_;    // once Cancel is offered
  bool cancellable_ = false;
  bool cancelled_ = false;
};
