// The "Select Communications Port" dialog: choose a row of the port table, or type a name that is
// in no row (a network port such as rfc2217://labhost:2000, a pseudo-terminal), and OK closes the
// current port, opens the chosen one and resets the board.
//   PortDialog(slot, parent, current)  built and shown on parent: the name field, the port
//                                  table's rows in a list (row current chosen), Refresh, OK, Cancel
//   do_set_comm_port(slot, parent) the port list read again, then a new dialog on the current port
//   set_comm_port()                the dialog on the main window (gui/handlers.h)
// The list is as wide as its longest row (up to the screen's width) and shows up to
// PORT_LIST_ROWS rows, scrolling beyond. Choosing a row puts its name into the field; typing
// there leaves no row chosen. Return presses OK, in the field and in the list alike; Refresh
// reads the port table again and keeps the name in the field.
#pragma once

#include <gtkmm.h>

#include "core/serial/port.h"
#include "gui/window_lifetime.h"

inline constexpr int PORT_LIST_ROWS = 12;

class PortDialog : public Gtk::Window {
 public:
  PortDialog(WindowSlot<PortDialog>& slot, Gtk::Window* parent, int current);

 private:
  struct Columns : Gtk::TreeModelColumnRecord {
    Gtk::TreeModelColumn<Glib::ustring> text;  // the name, then what the system knows of the port
    Gtk::TreeModelColumn<Glib::ustring> name;
    Gtk::TreeModelColumn<int> row;  // in the port table
    Columns() {
      add(text);
      add(name);
      add(row);
    }
  };

  void fill(int chosen);
  void size_list();
  int chosen_row();
  void row_chosen();
  void name_typed();
  void refresh();
  void set_comm_port_close(bool ok);

  WindowSlot<PortDialog>& slot_;
  Columns columns_;
  Glib::RefPtr<Gtk::ListStore> model_;
  Gtk::Grid grid_;
  Gtk::Label label_{"Select port:"};
  Gtk::Entry name_;  // the chosen row's name, or a name typed that is in no row
  Gtk::ScrolledWindow scroller_;
  Gtk::TreeView list_;
  Gtk::Box buttons_{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Button refresh_{"Refresh"};
  Gtk::Button ok_{"OK"};
  Gtk::Button cancel_{"Cancel"};
  bool filling_ = false;  // the field follows the list, not the other way round
};

void do_set_comm_port(WindowSlot<PortDialog>& slot, Gtk::Window* parent);
