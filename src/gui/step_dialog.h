// The Debug menu's dialogs: how many steps ("Step N"), or the address to run to and the most
// steps that may take ("Run to Address"); the run itself is the core's step_run
// (core/inspect/stepping.h).
//   StepDialog(slot, parent, form)   built and shown on parent, modal, with what was asked last
//   go() / cancel()                  what the Step (Run) and Cancel buttons do; Enter is go, Escape
//                                    and the window manager's close are Cancel
//   step_n(), run_to_address()       the menu items (gui/handlers.h): the connect rule, then the dialog
// The address is read by the address dialog's rules: the leading hex digits of the text (none: 0),
// its low 16 bits.
#pragma once

#include <gtkmm.h>

#include "gui/window_lifetime.h"

enum class StepForm { Count, Address };

class StepDialog : public Gtk::Window {
 public:
  StepDialog(WindowSlot<StepDialog>& slot, Gtk::Window* parent, StepForm form);
  void go();
  void cancel();

  Gtk::SpinButton& count() { return count_; }
  Gtk::Entry& address() { return address_; }

 private:
  WindowSlot<StepDialog>& slot_;
  StepForm form_;
  Gtk::Grid grid_;
  Gtk::Label address_label_{"Address $"};
  Gtk::Entry address_;
  Gtk::Label count_label_;
  Gtk::SpinButton count_;
  Gtk::Button go_;
  Gtk::Button cancel_{"Cancel"};
};
