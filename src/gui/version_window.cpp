#include "gui/version_window.h"

#include "gui/widget_text.h"

VersionWindow::VersionWindow(WindowSlot<VersionWindow>& slot, Gtk::Window* parent) : slot_(slot) {
  frame_toplevel(*this, VERSION_WINDOW_TITLE, parent, slot_);
  // Modal, so no second one is asked for while one is open.
  set_modal(true);

  add(vbox_);
  grid_.set_row_spacing(10);
  grid_.set_column_spacing(10);
  vbox_.pack_start(grid_, true, true, 0);

  for (std::size_t i = 0; i < VERSION_ROWS.size(); ++i) {
    auto* label = Gtk::manage(new Gtk::Label(widget_text(VERSION_ROWS[i].label)));
    auto* entry = Gtk::manage(new Gtk::Entry());
    entry->set_editable(false);
    entry->set_alignment(0.5);
    // Wide enough for the longest clock text ("12.5 MHz", "48.8 kHz"); the 60 x 20 request
    // alone cuts it off with GTK 3's padding.
    entry->set_width_chars(8);
    entry->set_size_request(60, 20);
    show_text(*entry, VERSION_PENDING_TEXT);
    for (Gtk::Widget* cell : {static_cast<Gtk::Widget*>(label), static_cast<Gtk::Widget*>(entry)}) {
      cell->set_hexpand(true);
      cell->set_vexpand(true);
    }
    grid_.attach(*label, 0, static_cast<int>(i));
    grid_.attach(*entry, 1, static_cast<int>(i));
    entries_[i] = entry;
  }

  close_.signal_clicked().connect([this] { slot_.close(this); });
  vbox_.pack_start(close_, false, true, 0);
  close_.set_can_default(true);
  close_.grab_focus();
  escape_presses(*this, close_);
  show_all();
}

bool VersionWindow::show_field(Field field, std::string_view text) {
  for (std::size_t i = 0; i < VERSION_ROWS.size(); ++i) {
    if (VERSION_ROWS[i].field != field) continue;
    show_text(*entries_[i], text);
    return true;
  }
  return false;
}
