#include "gui/port_dialog.h"

#include <algorithm>
#include <string>

#include "core/app_state.h"
#include "core/session.h"
#include "core/handlers.h"
#include "core/serial/port_enum.h"
#include "core/trace.h"
#include "gui/gui.h"
#include "gui/handlers.h"
#include "gui/widget_text.h"

namespace {

const char* virtual_mark(const PortEntry& row) { return row.is_virtual ? ", virtual" : ""; }

// The path, then what the system knows of the port.
Glib::ustring row_text(const PortEntry& row) {
  std::string text = row.name;
  if (!row.description.empty()) text += " \u2014 " + row.description;
  return widget_text(text);
}

}  // namespace

PortDialog::PortDialog(WindowSlot<PortDialog>& slot, Gtk::Window* parent, int current) : slot_(slot) {
  AppState& st = app();
  set_title("Select Communications Port");
  set_modal(true);
  set_border_width(10);
  place_on_parent(*this, parent);
  escape_presses(*this, cancel_);

  grid_.set_row_homogeneous(true);
  grid_.set_column_homogeneous(true);
  grid_.set_row_spacing(10);
  grid_.set_column_spacing(10);
  grid_.attach(label_, 0, 0);
  grid_.attach(combo_, 1, 0);
  grid_.attach(ok_, 0, 1);
  grid_.attach(cancel_, 1, 1);
  add(grid_);

  const int rows = std::min(st.port_count, static_cast<int>(st.port_table.size()));
  // A device name is bytes, like board text; the row number, not the text, picks the port.
  for (int i = 0; i < rows; ++i) {
    const PortEntry& row = st.port_table[static_cast<std::size_t>(i)];
    combo_.append(widget_text(row.name), row_text(row));
  }
  if (current >= 0 && current < rows) combo_.set_active(current);

  ok_.signal_clicked().connect([this] { set_comm_port_close(&combo_); });
  cancel_.signal_clicked().connect([this] { set_comm_port_close(nullptr); });
  // A close by the window manager changes nothing.
  signal_delete_event().connect([this](GdkEventAny*) {
    slot_.close(this);
    return true;
  });
  show_all();
}

// The dialog closes before the port changes hands: opening the new one talks to the board.
void PortDialog::set_comm_port_close(Gtk::ComboBoxText* combo) {
  trace("set_comm_port_close(): ");
  AppState& st = app();
  const int row = combo ? combo->get_active_row_number() : -1;
  // Typing into the entry leaves no row chosen: the text is the name.
  std::string typed = combo && row < 0 ? std::string(combo->get_entry_text()) : std::string();
  typed.erase(0, typed.find_first_not_of(" \t"));
  typed.erase(typed.find_last_not_of(" \t") + 1);
  if (session().offline() || (row < 0 && typed.empty()) || row >= static_cast<int>(st.port_table.size())) {
    trace("Cancel\n");
    slot_.close(this);
    return;
  }
  slot_.close(this);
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

void do_set_comm_port(WindowSlot<PortDialog>& slot, Gtk::Window* parent) {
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

  slot.open(parent, current);
}

void set_comm_port() {
  trace("set_comm_port()\n");
  do_set_comm_port(gui().port, gui().main());
}
