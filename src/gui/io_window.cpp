// The "I/O Ports Display" window: frames of read-only entries in two columns, Refresh and Close.
// What it shows comes from fill_io_ports (io_ports.cpp) through the front end's set_field.
#include <gtkmm.h>

#include <map>
#include <string_view>
#include <vector>

#include "gui/gtk_frontend.h"
#include "gui/gtk_windows.h"
#include "gui/window_lifetime.h"
#include "gui/widget_text.h"
#include "core/inspect/io_ports.h"

namespace {

struct IoWindow {
  GtkFrontend* fe = nullptr;
  WindowSlot<Gtk::Window> window;
  std::map<Field, Gtk::Entry*> entries;
};
IoWindow g_io;

// Register indices of IO_REGISTERS per column; a frame holds the consecutive registers
// that share its label (UART and SPI hold status above data).
constexpr int LEFT_COLUMN_REGISTERS[] = {0, 1, 2, 3};
constexpr int RIGHT_COLUMN_REGISTERS[] = {4, 5, 6, 7, 8};

void close_io_window() {
  g_io.entries.clear();
  g_io.window.close();
}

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

template <std::size_t N>
Gtk::Box* make_column(const int (&registers)[N]) {
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  Gtk::Box* inner = nullptr;
  std::string_view frame_label;
  for (int index : registers) {
    const IoRegister& reg = IO_REGISTERS[static_cast<std::size_t>(index)];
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
    g_io.entries[reg.field] = entry;
  }
  return column;
}

void build_io_window() {
  Gtk::Window* parent = g_io.fe->window_of(Win::Main);
  Gtk::Window* w = &g_io.window.open(new_toplevel<close_io_window>(IO_WINDOW_TITLE, parent));
  close_with_parent<close_io_window>(parent, &g_io);

  auto* vbox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  w->add(*vbox);

  auto* columns = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
  columns->set_homogeneous(true);
  columns->pack_start(*make_column(LEFT_COLUMN_REGISTERS), true, true, 0);
  columns->pack_start(*make_column(RIGHT_COLUMN_REGISTERS), true, true, 0);
  vbox->pack_start(*columns, true, true, 0);

  auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
  buttons->set_homogeneous(true);
  auto* refresh = Gtk::manage(new Gtk::Button("Refresh"));
  auto* close = Gtk::manage(new Gtk::Button("Close"));
  refresh->signal_clicked().connect([] { fill_io_ports(); });
  close->signal_clicked().connect([] { close_io_window(); });
  buttons->pack_start(*refresh, true, true, 0);
  buttons->pack_start(*close, true, true, 0);
  vbox->pack_start(*buttons, true, true, 0);
  escape_presses(*w, *close);

  w->show_all();
}

bool set_io_field(Field field, std::string_view text) {
  for (const IoRegister& reg : IO_REGISTERS) {
    if (reg.field != field) continue;
    if (g_io.window) {
      auto it = g_io.entries.find(field);
      if (it != g_io.entries.end()) show_text(*it->second, text);
    }
    return true;
  }
  return false;
}

}  // namespace

void register_io_window(GtkFrontend& fe) {
  g_io.fe = &fe;
  fe.register_window(Win::Io, {
                                  .exists = [] { return static_cast<bool>(g_io.window); },
                                  .create =
                                      [] {
                                        if (!g_io.window) build_io_window();
                                        return true;
                                      },
                                  .set_field = set_io_field,
                                  .window = [] { return g_io.window.get(); },
                              });
}
