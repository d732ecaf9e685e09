/*
 * Builds a modal window for one address field and passes its text on when a button or Enter ends
 * it. goto_address() opens it through the slot in gui(), which the two accessors at the end read
 * as well. Field and action travel as one number from the signal handlers through on_button() to
 * set_address().
 */
#include "gui/address_dialog.h"

#include <cstdio>
#include <string>

#include "core/inspect/navigation.h"
#include "core/trace.h"
#include "gui/gui.h"

// field indexes address_labels unchecked; goto_address() has already turned away values outside
// the array.
AddressDialog::AddressDialog(WindowSlot<AddressDialog>& slot, Gtk::Window* parent, int field)
    : slot_(slot), label_(std::string(address_labels[field]) + " $") {
  const std::string name = address_labels[field];
  // A close request from the window manager changes nothing.
  frame_toplevel(*this, "Set " + name, parent, slot_);
  set_modal(true);

  grid_.set_row_homogeneous(true);
  grid_.set_column_homogeneous(true);
  grid_.set_row_spacing(10);
  grid_.set_column_spacing(10);
  add(grid_);

  label_.set_xalign(0.0);
  label_.set_yalign(0.5);

  entry_.set_size_request(60, 20);
  char value[16];
  std::snprintf(value, sizeof value, "%X", static_cast<unsigned>(address_dialog_value(field)));
  entry_.set_text(value);
  // The field is packed above the action: field 2 gives 32 + ADDRESS_SET.
  const int set_code = field * 16 + ADDRESS_SET;
  const int cancel_code = field * 16 + ADDRESS_CANCEL;
  entry_.signal_activate().connect([this, set_code] { on_button(set_code); });
  set_.signal_clicked().connect([this, set_code] { on_button(set_code); });
  cancel_.signal_clicked().connect([this, cancel_code] { on_button(cancel_code); });

  Gtk::Widget* cells[2][2] = {{&label_, &entry_}, {&set_, &cancel_}};
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col) {
      Gtk::Widget* cell = cells[row][col];
      cell->set_hexpand(true);
      cell->set_vexpand(true);
      cell->set_halign(Gtk::ALIGN_FILL);
      cell->set_valign(Gtk::ALIGN_FILL);
      grid_.attach(*cell, col, row);
    }
  escape_presses(*this, cancel_);
  default_button(*this, set_);

  show_all();
}

// The dialog goes before the walker shows the new range.
void AddressDialog::on_button(int code) {
  // Copied before the close, because the entry belongs to the dialog. After the close only the
  // locals code and text are used, so no member is touched once the window may be gone.
  const std::string text = entry_.get_text();
  slot_.close(this);
  // Cancel arrives here too, with its own code; telling the two apart is left to set_address().
  set_address(code, text);
}

void goto_address(int field) {
  // The first argument of the first handler was the menu's callback data or the button; neither
  // carries a number, so it shows as 0.
  trace("goto_address(); action=%d, data=%d\n", 0, field);
  Gui& g = gui();
  // A dialog already open for one field also blocks the other fields.
  if (field < 0 || field >= static_cast<int>(address_labels.size()) || g.address) {
    trace("goto_address(): leaving\n");
    return;
  }
  g.address.open(mem_window(), field);
  trace("goto_address(): leaving\n");
}

Gtk::Window* addr_dialog() { return gui().address.get(); }
Gtk::Entry* addr_entry() { return gui().address ? &gui().address->entry() : nullptr; }
