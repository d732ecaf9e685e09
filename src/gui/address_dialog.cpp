#include <cstdio>
#include <memory>
#include <string>

#include "gui/gtk_frontend.h"
#include "core/trace.h"
#include "gui/window_lifetime.h"
#include "gui/memory_window.h"
#include "core/inspect/navigation.h"

namespace {

struct AddressDialog {
  WindowSlot<Gtk::Window> window;
  Gtk::Entry* entry = nullptr;
};

AddressDialog g_addr;

// The entry and the buttons whose signal closes the dialog belong to it.
void close_dialog() {
  g_addr.entry = nullptr;
  g_addr.window.close();
}

void on_button(int code) {
  std::string text = g_addr.entry != nullptr ? std::string(g_addr.entry->get_text()) : std::string();
  close_dialog();
  set_address(code, text);
}

}  // namespace

Gtk::Window* addr_dialog() { return g_addr.window.get(); }
Gtk::Entry* addr_entry() { return g_addr.entry; }

void goto_address(int field) {
  // The first argument of the first handler was the menu's callback data or the button; neither
  // carries a number, so it shows as 0.
  trace("goto_address(); action=%d, data=%d\n", 0, field);
  if (field < 0 || field >= static_cast<int>(address_labels.size()) || g_addr.window) {
    trace("goto_address(): leaving\n");
    return;
  }
  const std::string name = address_labels[field];

  // A close request from the window manager changes nothing.
  std::unique_ptr<Gtk::Window> window = new_toplevel<close_dialog>("Set " + name, mem_window());
  window->set_modal(true);

  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_row_homogeneous(true);
  grid->set_column_homogeneous(true);
  grid->set_row_spacing(10);
  grid->set_column_spacing(10);
  window->add(*grid);

  auto* label = Gtk::make_managed<Gtk::Label>(name + " $");
  label->set_xalign(0.0);
  label->set_yalign(0.5);

  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_size_request(60, 20);
  char value[16];
  std::snprintf(value, sizeof value, "%X", static_cast<unsigned>(address_dialog_value(field)));
  entry->set_text(value);
  const int set_code = field * 16 + ADDRESS_SET;
  const int cancel_code = field * 16 + ADDRESS_CANCEL;
  entry->signal_activate().connect([set_code] { on_button(set_code); });

  auto* set = Gtk::make_managed<Gtk::Button>("Set");
  set->signal_clicked().connect([set_code] { on_button(set_code); });
  auto* cancel = Gtk::make_managed<Gtk::Button>("Cancel");
  cancel->signal_clicked().connect([cancel_code] { on_button(cancel_code); });

  Gtk::Widget* cells[2][2] = {{label, entry}, {set, cancel}};
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col) {
      Gtk::Widget* cell = cells[row][col];
      cell->set_hexpand(true);
      cell->set_vexpand(true);
      cell->set_halign(Gtk::ALIGN_FILL);
      cell->set_valign(Gtk::ALIGN_FILL);
      grid->attach(*cell, col, row);
    }
  escape_presses(*window, *cancel);
  default_button(*window, *set);

  window->show_all();
  g_addr.entry = entry;
  g_addr.window.open(std::move(window));
  trace("goto_address(): leaving\n");
}

void register_address_dialog(GtkFrontend& fe) {
  fe.register_window(Win::Address, {
                                       .exists = [] { return static_cast<bool>(g_addr.window); },
                                       .create = [] { return false; },  // opened by goto_address
                                       .set_field = [](Field, std::string_view) { return false; },
                                       .window = [] { return g_addr.window.get(); },
                                   });
}
