// The "Set the CPU Clock" dialog: a slider over the divider's complement, its frequency
// beside it, OK/Apply/Close. Reading and writing the divider live in cpu_clock.cpp.
//   ClockDialog(slot, parent)   built and shown on parent; the readout shows slider value 0
//   show_divider(divider)       the slider moves to a divider read from the board
//   do_cpu_clk(slot, parent)    the dialog built when it is closed; on every call the divider read
//                               and the slider moved to it (Setup/System Clock, through the front end)
#pragma once

#include <gtkmm.h>

#include <cstdint>

#include "gui/window_lifetime.h"

class ClockDialog : public Gtk::Window {
 public:
  ClockDialog(WindowSlot<ClockDialog>& slot, Gtk::Window* parent);
  void show_divider(std::uint8_t divider);

 private:
  void on_slider();
  void on_button(int number);

  WindowSlot<ClockDialog>& slot_;
  Glib::RefPtr<Gtk::Adjustment> adjustment_;
  Gtk::Box vbox_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Box top_{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Box left_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box limits_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Label min_{"min"};
  Gtk::Label max_{"max"};
  Gtk::Scale scale_;
  Gtk::Box right_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Label spacer_{" "};
  Gtk::Box readout_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Entry value_entry_;
  Gtk::Label unit_label_{"MHz"};
  Gtk::Box buttons_{Gtk::ORIENTATION_HORIZONTAL, 20};
};

bool do_cpu_clk(WindowSlot<ClockDialog>& slot, Gtk::Window* parent);
