// The "CPU Register Display" window: six register entries and the five status flag boxes,
// with Refresh and Close. What it shows comes from inspect/registers (fill_cpu_regs).
//   RegistersWindow(slot, parent)  built and shown on parent, with the initial texts
//   show_field(field, text)        the entry of a register or flag shows text; false for a field
//                                  that is not the window's
//   mark_field(field, changed)     that entry marked as changed (gui/change_marks.h), or not;
//                                  false for a field that is not the window's
#pragma once

#include <gtkmm.h>

#include <map>
#include <string_view>

#include "core/monitor/frontend.h"
#include "gui/inspector_buttons.h"
#include "gui/window_lifetime.h"

class RegistersWindow : public Gtk::Window {
 public:
  RegistersWindow(WindowSlot<RegistersWindow>& slot, Gtk::Window* parent);
  bool show_field(Field field, std::string_view text);
  bool mark_field(Field field, bool changed);

 private:
  Gtk::Entry* make_entry(Field field, std::string_view text, int width);
  Gtk::Box* make_column(const Field (&fields)[3]);

  WindowSlot<RegistersWindow>& slot_;
  Glib::RefPtr<Gtk::CssProvider> entry_css_;
  Gtk::Box vbox_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Box columns_{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Frame status_{"Status Reg"};
  Gtk::Box flags_{Gtk::ORIENTATION_HORIZONTAL, 0};
  InspectorButtons buttons_;
  std::map<Field, Gtk::Entry*> entries_;  // in their frames, which the columns and flags own
};
