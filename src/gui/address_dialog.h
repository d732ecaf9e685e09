// The memory walker's modal "Set ..." dialog: one address of the range, Set and Cancel.
//   AddressDialog(slot, parent, field)  built and shown on parent for field 0, 1 or 2
//                                (address_labels), its entry holding the field's value in hex
//   goto_address(field)          open it on the walker (the walker's menu and buttons), unless one
//                                is open or the field is none of the three
//   addr_dialog(), addr_entry()  the open dialog and its entry; nullptr while closed
// What Set does with the text is navigation's (set_address).
#pragma once

#include <gtkmm.h>

#include "gui/window_lifetime.h"

class AddressDialog : public Gtk::Window {
 public:
  AddressDialog(WindowSlot<AddressDialog>& slot, Gtk::Window* parent, int field);
  Gtk::Entry& entry() { return entry_; }

 private:
  void on_button(int code);

  WindowSlot<AddressDialog>& slot_;
  Gtk::Grid grid_;
  Gtk::Label label_;
  Gtk::Entry entry_;
  Gtk::Button set_{"Set"};
  Gtk::Button cancel_{"Cancel"};
};

void goto_address(int field);

Gtk::Window* addr_dialog();
Gtk::Entry* addr_entry();
