// The "Save to Flash" dialog: the range to copy into flash, Save and Cancel.
// The save itself runs in monitor/flash through the front end.
//   SaveDialog(slot, parent)  built and shown on parent with the last range
//   do_save_ram(slot, parent) a new dialog in place of an open one, unless a save is running in it
//   save_ram()                the connect rule, then the dialog (gui/handlers.h)
#pragma once

#include <gtkmm.h>

#include "gui/window_lifetime.h"

class SaveDialog : public Gtk::Window {
 public:
  SaveDialog(WindowSlot<SaveDialog>& slot, Gtk::Window* parent);
  bool busy() const { return busy_; }

 private:
  void on_button(bool save);
  void close_unless_busy();

  WindowSlot<SaveDialog>& slot_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Box range_{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Label from_label_{"From addr: $"};
  Gtk::Entry from_entry_;
  Gtk::Label to_label_{"to addr: $"};
  Gtk::Entry to_entry_;
  Gtk::Box buttons_{Gtk::ORIENTATION_HORIZONTAL, 20};
  Gtk::Button save_{"Save"};
  Gtk::Button cancel_{"Cancel"};
  bool busy_ = false;  // a save is running: the dialog must outlive it
};

void do_save_ram(WindowSlot<SaveDialog>& slot, Gtk::Window* parent);
