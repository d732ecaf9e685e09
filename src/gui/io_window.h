// The "I/O Ports Display" window: frames of read-only entries in two columns, Refresh and Close.
// What it shows comes from fill_io_ports (io_ports.cpp) through the front end's set_field.
//   IoWindow(slot, parent)   built and shown on parent, every entry with its initial text
//   show_field(field, text)  the entry of an I/O register shows text; false for a field that is
//                            not the window's
//   mark_field(field, changed)  that entry marked as changed (gui/change_marks.h), or not;
//                            false for a field that is not the window's
#pragma once

#include <gtkmm.h>

#include <map>
#include <string_view>

#include "core/monitor/frontend.h"
#include "gui/inspector_buttons.h"
#include "gui/window_lifetime.h"

class IoWindow : public Gtk::Window {
 public:
  IoWindow(WindowSlot<IoWindow>& slot, Gtk::Window* parent);
  bool show_field(Field field, std::string_view text);
  bool mark_field(Field field, bool changed);

 private:
  template <std::size_t N>
  Gtk::Box* make_column(const int (&registers)[N]);

  WindowSlot<IoWindow>& slot_;
  Gtk::Box vbox_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Box columns_{Gtk::ORIENTATION_HORIZONTAL, 10};
  InspectorButtons buttons_;
  std::map<Field, Gtk::Entry*> entries_;  // in their frames, which the columns own
};
