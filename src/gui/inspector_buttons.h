// The row of Refresh and Close under the frames of an inspector window (CPU registers, I/O ports).
//   InspectorButtons::build(window, refresh, close)  the two buttons side by side, equally wide;
//                                                    Refresh runs refresh, Close and Escape in
//                                                    window run close
// GTK code only: included by the window files of this directory.
#pragma once

#include <gtkmm.h>

#include "gui/window_keys.h"

struct InspectorButtons {
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Button refresh{"Refresh"};
  Gtk::Button close{"Close"};

  void build(Gtk::Window& window, const sigc::slot<void()>& on_refresh, const sigc::slot<void()>& on_close) {
    row.set_homogeneous(true);
    refresh.signal_clicked().connect(on_refresh);
    close.signal_clicked().connect(on_close);
    row.pack_start(refresh, true, true, 0);
    row.pack_start(close, true, true, 0);
    escape_presses(window, close);
  }
};
