// The "Select Communications Port" dialog: choose a row of the port table, or type a name that is
// in no row (a network port such as rfc2217://labhost:2000, a pseudo-terminal), and OK closes the
// current port, opens the chosen one and resets the board.
//   PortDialog(slot, parent)       built and shown on parent, the port table's rows in its list
//   do_set_comm_port(slot, parent) the port list read again, then a new dialog on the current port
//   set_comm_port()                the dialog on the main window (gui/handlers.h)
#pragma once

#include <gtkmm.h>

#include "core/serial/port.h"
#include "gui/window_lifetime.h"

class PortDialog : public Gtk::Window {
 public:
  PortDialog(WindowSlot<PortDialog>& slot, Gtk::Window* parent, int current);

 private:
  void set_comm_port_close(Gtk::ComboBoxText* combo);

  WindowSlot<PortDialog>& slot_;
  Gtk::Grid grid_;
  Gtk::Label label_{"Select port:"};
  Gtk::ComboBoxText combo_{true};  // with an entry, for a name that is in no row
  Gtk::Button ok_{"OK"};
  Gtk::Button cancel_{"Cancel"};
};

void do_set_comm_port(WindowSlot<PortDialog>& slot, Gtk::Window* parent);
