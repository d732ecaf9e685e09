// The "Select Communications Port" dialog: choose a row of the port table, or type a name that is
// in no row (a network port such as rfc2217://labhost:2000, a pseudo-terminal), and OK closes the
// current port, opens the chosen one and resets the board.
#include <gtkmm.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/app_state.h"
#include "core/session.h"
#include "gui/gtk_frontend.h"
#include "gui/gtk_windows.h"
#include "gui/widget_text.h"
#include "gui/window_lifetime.h"
#include "core/handlers.h"
#include "gui/handlers.h"
#include "core/trace.h"
#include "core/serial/port.h"
#include "core/serial/port_enum.h"

namespace {

struct PortDialog {
  Gtk::Window window;
  Gtk::Grid grid;
  Gtk::Label label{"Select port:"};
  Gtk::ComboBoxText combo{true};  // with an entry, for a name that is in no row
  Gtk::Button ok{"OK"};
  Gtk::Button cancel{"Cancel"};
};

WindowSlot<PortDialog> g_dialog;

const char* virtual_mark(const PortEntry& row) { return row.is_virtual ? ", virtual" : ""; }

// The path, then what the system knows of the port.
Glib::ustring row_text(const PortEntry& row) {
  std::string text = row.name;
  if (!row.description.empty()) text += " \u2014 " + row.description;
  return widget_text(text);
}

void destroy_port_dialog() { g_dialog.close(); }

void set_comm_port_close(Gtk::Button*, Gtk::ComboBoxText* combo) {
  trace("set_comm_port_close(): ");
  AppState& st = app();
  const int row = combo ? combo->get_active_row_number() : -1;
  // Typing into the entry leaves no row chosen: the text is the name.
  std::string typed = combo && row < 0 ? std::string(combo->get_entry_text()) : std::string();
  typed.erase(0, typed.find_first_not_of(" \t"));
  typed.erase(typed.find_last_not_of(" \t") + 1);
  if (session().offline() || (row < 0 && typed.empty()) || row >= static_cast<int>(st.port_table.size())) {
    trace("Cancel\n");
    destroy_port_dialog();
    return;
  }
  destroy_port_dialog();
  if (row >= 0) {
    const PortEntry& entry = st.port_table[static_cast<std::size_t>(row)];
    st.portname = name_to_keep(entry);
    trace("new port: %s, %d%s\n", st.portname.c_str(), row, virtual_mark(entry));
  } else {
    st.portname = typed;
    trace("new port: %s, typed\n", st.portname.c_str());
  }
  session().close_port();
  open_and_reset(st.portname);
}

void do_set_comm_port(Gtk::Window* parent) {
  AppState& st = app();
  // Adapters and virtual boards come and go while the program runs.
  get_avail_ports();
  const int current = find_port_row(st.portname);
  trace("do_set_comm_port(): ");
  if (current >= 0) {
    const PortEntry& row = st.port_table[static_cast<std::size_t>(current)];
    trace("%s, %d%s\n", row.name.c_str(), current, virtual_mark(row));
  } else {
    trace("%s, %d%s\n", st.portname.c_str(), current, ", not in the port table");
  }

  PortDialog& d = g_dialog.open(std::make_unique<PortDialog>());
  d.window.set_title("Select Communications Port");
  d.window.set_modal(true);
  d.window.set_border_width(10);
  place_on_parent(d.window, parent);
  escape_presses(d.window, d.cancel);

  d.grid.set_row_homogeneous(true);
  d.grid.set_column_homogeneous(true);
  d.grid.set_row_spacing(10);
  d.grid.set_column_spacing(10);
  d.grid.attach(d.label, 0, 0);
  d.grid.attach(d.combo, 1, 0);
  d.grid.attach(d.ok, 0, 1);
  d.grid.attach(d.cancel, 1, 1);
  d.window.add(d.grid);

  const int rows = std::min(st.port_count, static_cast<int>(st.port_table.size()));
  // A device name is bytes, like board text; the row number, not the text, picks the port.
  for (int i = 0; i < rows; ++i) {
    const PortEntry& row = st.port_table[static_cast<std::size_t>(i)];
    d.combo.append(widget_text(row.name), row_text(row));
  }
  if (current >= 0 && current < rows) d.combo.set_active(current);

  d.ok.signal_clicked().connect([] {
    if (g_dialog) set_comm_port_close(&g_dialog->ok, &g_dialog->combo);
  });
  d.cancel.signal_clicked().connect([] {
    if (g_dialog) set_comm_port_close(&g_dialog->cancel, nullptr);
  });
  // A close by the window manager changes nothing.
  d.window.signal_delete_event().connect([](GdkEventAny*) {
    destroy_port_dialog();
    return true;
  });
  d.window.show_all();
}

}  // namespace

void set_comm_port() {
  trace("set_comm_port()\n");
  do_set_comm_port(gtk_frontend().window_of(Win::Main));
}

void register_port_dialog(GtkFrontend& fe) {
  fe.register_window(Win::Port,
                     GtkFrontend::WindowHooks{
                         .exists = [] { return static_cast<bool>(g_dialog); },
                         .create =
                             [] {
                               if (!g_dialog) do_set_comm_port(gtk_frontend().window_of(Win::Main));
                               return true;
                             },
                         .set_field = [](Field, std::string_view) { return false; },
                         .window = []() -> Gtk::Window* { return g_dialog ? &g_dialog->window : nullptr; },
                     });
}
