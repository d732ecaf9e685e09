// The modal "Version Information" window: six labelled read-only fields and Close.
// A new window each time; do_version_info (version_info.cpp) fills it through set_field.
//   VersionWindow(slot, parent)  built and shown on parent, every field pending
//   show_field(field, text)      the entry of a version row shows text; false for a field that is
//                                not the window's
#pragma once

#include <gtkmm.h>

#include <array>
#include <string_view>

#include "core/inspect/version_info.h"
#include "gui/window_lifetime.h"

class VersionWindow : public Gtk::Window {
 public:
  VersionWindow(WindowSlot<VersionWindow>& slot, Gtk::Window* parent);
  bool show_field(Field field, std::string_view text);

 private:
  WindowSlot<VersionWindow>& slot_;
  Gtk::Box vbox_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Grid grid_;
  Gtk::Button close_{"Close"};
  std::array<Gtk::Entry*, VERSION_ROWS.size()> entries_{};  // in the grid
};
