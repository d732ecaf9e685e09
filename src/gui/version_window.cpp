// The modal "Version Information" window: six labelled read-only fields and Close.
// A new window each time; do_version_info (version_info.cpp) fills it through set_field.
#include <gtkmm.h>

#include <array>
#include <string_view>

#include "gui/gtk_frontend.h"
#include "gui/gtk_windows.h"
#include "gui/window_lifetime.h"
#include "gui/widget_text.h"
#include "core/inspect/version_info.h"

namespace {

struct VersionWindow {
  GtkFrontend* fe = nullptr;
  WindowSlot<Gtk::Window> window;
  std::array<Gtk::Entry*, VERSION_ROWS.size()> entries{};
};
VersionWindow g_version;

void close_version_window() {
  g_version.entries.fill(nullptr);
  g_version.window.close();
}

bool build_version_window() {
  // Modal, so no second one is asked for while one is open; one left over is replaced.
  if (g_version.window) close_version_window();

  Gtk::Window* w = &g_version.window.open(
      new_toplevel<close_version_window>(VERSION_WINDOW_TITLE, g_version.fe->window_of(Win::Main)));
  w->set_modal(true);

  auto* vbox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  w->add(*vbox);
  auto* grid = Gtk::manage(new Gtk::Grid());
  grid->set_row_spacing(10);
  grid->set_column_spacing(10);
  vbox->pack_start(*grid, true, true, 0);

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
    grid->attach(*label, 0, static_cast<int>(i));
    grid->attach(*entry, 1, static_cast<int>(i));
    g_version.entries[i] = entry;
  }

  auto* close = Gtk::manage(new Gtk::Button("Close"));
  close->signal_clicked().connect([] { close_version_window(); });
  vbox->pack_start(*close, false, true, 0);
  close->set_can_default(true);
  close->grab_focus();
  escape_presses(*w, *close);
  w->show_all();
  return true;
}

bool set_version_field(Field field, std::string_view text) {
  for (std::size_t i = 0; i < VERSION_ROWS.size(); ++i) {
    if (VERSION_ROWS[i].field != field) continue;
    if (g_version.entries[i]) show_text(*g_version.entries[i], text);
    return true;
  }
  return false;
}

}  // namespace

void register_version_window(GtkFrontend& fe) {
  g_version.fe = &fe;
  fe.register_window(Win::Version, {
                                       .exists = [] { return static_cast<bool>(g_version.window); },
                                       .create = build_version_window,
                                       .set_field = set_version_field,
                                       .window = [] { return g_version.window.get(); },
                                   });
}
