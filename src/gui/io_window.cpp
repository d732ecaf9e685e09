/*
 * Builds the I/O ports window from the IO_REGISTERS table and keeps a map from each field to its
 * entry. The constructor lays out both columns through make_column, which fills that map. Later
 * show_field and mark_field find their entry there, so a register left out of both index lists is
 * never displayed.
 */
#include "gui/io_window.h"

#include "core/inspect/io_ports.h"
#include "gui/change_marks.h"
#include "gui/widget_text.h"

namespace {

// Register indices of IO_REGISTERS per column; a frame holds the consecutive registers
// that share its label (UART and SPI hold status above data).
constexpr int LEFT_COLUMN_REGISTERS[] = {0, 1, 2, 3};
constexpr int RIGHT_COLUMN_REGISTERS[] = {4, 5, 6, 7, 8};

Gtk::Entry* make_entry() {
  auto* entry = Gtk::manage(new Gtk::Entry());
  entry->set_editable(false);
  entry->set_alignment(0.5);
  // Small width in characters so the 60 x 20 request, not GTK's default width, sets the size.
  entry->set_width_chars(1);
  entry->set_size_request(60, 20);
  show_text(*entry, IO_INITIAL_TEXT);
  return entry;
}

}  // namespace

IoWindow::IoWindow(WindowSlot<IoWindow>& slot, Gtk::Window* parent) : slot_(slot) {
  frame_toplevel(*this, IO_WINDOW_TITLE, parent, slot_);
  add(vbox_);

  columns_.set_homogeneous(true);
  columns_.pack_start(*make_column(LEFT_COLUMN_REGISTERS), true, true, 0);
  columns_.pack_start(*make_column(RIGHT_COLUMN_REGISTERS), true, true, 0);
  vbox_.pack_start(columns_, true, true, 0);

  buttons_.build(
      *this, [] { fill_io_ports(); }, [this] { slot_.close(this); });
  vbox_.pack_start(buttons_.row, true, true, 0);

  show_all();
}

// Walks the indices in order and opens a new frame whenever the label differs from the one before.
// Labels A, A, B give two frames, the first with two entries; A, B, A would give three, so
// registers sharing a frame must be adjacent in the list.
template <std::size_t N>
Gtk::Box* IoWindow::make_column(const int (&registers)[N]) {
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  Gtk::Box* inner = nullptr;
  std::string_view frame_label;
  for (int index : registers) {
    const IoRegister& reg = IO_REGISTERS[static_cast<std::size_t>(index)];
    // The test of inner gives the first register a frame even if its label is empty and so equals
    // the initial frame_label.
    if (!inner || frame_label != reg.frame) {
      frame_label = reg.frame;
      auto* frame = Gtk::manage(new Gtk::Frame(widget_text(reg.frame)));
      frame->set_label_align(0.5, 0.5);
      column->pack_start(*frame, true, true, 2);
      inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
      inner->set_border_width(4);
      frame->add(*inner);
    }
    Gtk::Entry* entry = make_entry();
    inner->pack_start(*entry, true, true, 0);
    entries_[reg.field] = entry;
  }
  return column;
}

// The false result lets Gui::set_field go on to the version window.
bool IoWindow::show_field(Field field, std::string_view text) {
  auto it = entries_.find(field);
  if (it == entries_.end()) return false;
  show_text(*it->second, text);
  return true;
}

bool IoWindow::mark_field(Field field, bool changed) {
  auto it = entries_.find(field);
  if (it == entries_.end()) return false;
  show_changed(*it->second, changed);
  return true;
}
