#include "gui/port_dialog.h"

#include <algorithm>
#include <string>

#include "core/app_state.h"
#include "core/handlers.h"
#include "core/monitor/board_outputs.h"
#include "core/serial/port_enum.h"
#include "core/session.h"
#include "core/trace.h"
#include "gui/gui.h"
#include "gui/handlers.h"
#include "gui/widget_text.h"

namespace {

constexpr int SPACING = 10;
// A list that would be wider than this share of the screen scrolls sideways instead.
constexpr double MAX_SCREEN_SHARE = 0.9;
// An empty table still shows where its rows would be.
constexpr int MIN_LIST_ROWS = 3;
// Pixels beyond a row's text that its cell may take (the focus line).
constexpr int ROW_WIDTH_SLACK = 4;

const char* virtual_mark(const PortEntry& row) { return row.is_virtual ? ", virtual" : ""; }

// The path, then what the system knows of the port.
Glib::ustring row_text(const PortEntry& row) {
  std::string text = row.name;
  if (!row.description.empty()) text += " \u2014 " + row.description;
  return widget_text(text);
}

std::string trimmed(std::string text) {
  text.erase(0, text.find_first_not_of(" \t"));
  text.erase(text.find_last_not_of(" \t") + 1);
  return text;
}

}  // namespace

PortDialog::PortDialog(WindowSlot<PortDialog>& slot, Gtk::Window* parent, int current)
    : slot_(slot), model_(Gtk::ListStore::create(columns_)) {
  set_title("Select Communications Port");
  set_modal(true);
  set_border_width(10);
  place_on_parent(*this, parent);
  escape_presses(*this, cancel_);

  grid_.set_row_spacing(SPACING);
  grid_.set_column_spacing(SPACING);
  label_.set_xalign(0.0);
  name_.set_hexpand(true);
  // Return in the field presses OK.
  name_.set_activates_default(true);
  grid_.attach(label_, 0, 0);
  grid_.attach(name_, 1, 0);

  list_.set_model(model_);
  list_.append_column("Port", columns_.text);
  list_.set_headers_visible(false);
  list_.set_enable_search(false);
  scroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scroller_.set_shadow_type(Gtk::SHADOW_IN);
  scroller_.set_propagate_natural_width(true);
  scroller_.set_propagate_natural_height(true);
  scroller_.set_hexpand(true);
  scroller_.set_vexpand(true);
  scroller_.add(list_);
  grid_.attach(scroller_, 0, 1, 2, 1);

  buttons_.set_homogeneous(true);
  for (Gtk::Button* b : {&refresh_, &ok_, &cancel_}) buttons_.pack_start(*b, true, true, 0);
  grid_.attach(buttons_, 0, 2, 2, 1);
  add(grid_);
  default_button(*this, ok_);

  fill(current);
  size_list();

  list_.get_selection()->signal_changed().connect([this] { row_chosen(); });
  // Return (or a double click) on a row presses OK for it.
  list_.signal_row_activated().connect(
      [this](const Gtk::TreeModel::Path&, Gtk::TreeViewColumn*) { set_comm_port_close(true); });
  name_.signal_changed().connect([this] { name_typed(); });
  refresh_.signal_clicked().connect([this] { refresh(); });
  ok_.signal_clicked().connect([this] { set_comm_port_close(true); });
  cancel_.signal_clicked().connect([this] { set_comm_port_close(false); });
  // A close by the window manager changes nothing.
  signal_delete_event().connect([this](GdkEventAny*) {
    slot_.close(this);
    return true;
  });
  show_all();
  // The arrows then move through the rows; with no row chosen, a name is typed.
  if (chosen_row() >= 0)
    list_.grab_focus();
  else
    name_.grab_focus();
}

// The rows of the port table as it is now; row chosen (or none) is chosen, its name in the field.
void PortDialog::fill(int chosen) {
  filling_ = true;
  model_->clear();
  const AppState& st = app();
  const int rows = std::min(st.port_count, static_cast<int>(st.port_table.size()));
  // A device name is bytes, like board text; the row number, not the text, picks the port.
  for (int i = 0; i < rows; ++i) {
    const PortEntry& entry = st.port_table[static_cast<std::size_t>(i)];
    Gtk::TreeModel::Row row = *model_->append();
    row[columns_.text] = row_text(entry);
    row[columns_.name] = widget_text(entry.name);
    row[columns_.row] = i;
  }
  if (chosen >= 0 && chosen < rows) {
    Gtk::TreeModel::Path path;
    path.push_back(chosen);
    // The cursor, not only the selection: the list's focus goes to its cursor row.
    list_.set_cursor(path);
    list_.scroll_to_row(path);
    name_.set_text((*model_->get_iter(path))[columns_.name]);
  }
  filling_ = false;
}

// As wide as the longest row, as high as PORT_LIST_ROWS rows: a machine with many ports scrolls.
void PortDialog::size_list() {
  // Measured here, and asked for as the least size too: the list lays its rows out a few at a
  // time once it is shown, after the window has taken its size.
  Gtk::CellRendererText measure;
  int row_height = 0, row_width = 0;
  for (const auto& row : model_->children()) {
    measure.property_text() = Glib::ustring(row[columns_.text]);
    int minimum = 0, natural = 0;
    measure.get_preferred_width(list_, minimum, natural);
    row_width = std::max(row_width, natural);
  }
  int minimum = 0;
  measure.get_preferred_height(list_, minimum, row_height);
  int vertical = 0, horizontal = 0;
  list_.get_style_property("vertical-separator", vertical);
  list_.get_style_property("horizontal-separator", horizontal);
  row_height += vertical;
  row_width += 2 * horizontal + ROW_WIDTH_SLACK;

  const int rows = std::clamp(static_cast<int>(model_->children().size()), MIN_LIST_ROWS, PORT_LIST_ROWS);
  scroller_.set_max_content_height(-1);  // the least may not pass the most, even for a moment
  scroller_.set_min_content_height(rows * row_height);
  scroller_.set_max_content_height(rows * row_height);

  Gdk::Rectangle area(0, 0, 1024, 768);
  auto display = get_display();
  auto monitor = get_transient_for() && get_transient_for()->get_window()
                     ? display->get_monitor_at_window(get_transient_for()->get_window())
                     : display->get_primary_monitor();
  if (!monitor && display->get_n_monitors() > 0) monitor = display->get_monitor(0);
  if (monitor) monitor->get_workarea(area);
  const int widest = static_cast<int>(area.get_width() * MAX_SCREEN_SHARE);
  scroller_.set_max_content_width(-1);
  scroller_.set_min_content_width(std::min(row_width, widest));
  scroller_.set_max_content_width(widest);
}

int PortDialog::chosen_row() {
  auto it = list_.get_selection()->get_selected();
  return it ? static_cast<int>((*it)[columns_.row]) : -1;
}

void PortDialog::row_chosen() {
  if (filling_) return;
  auto it = list_.get_selection()->get_selected();
  if (!it) return;
  const Glib::ustring name = (*it)[columns_.name];
  if (name_.get_text() != name) name_.set_text(name);
}

// A name that is not the chosen row's is a name of its own.
void PortDialog::name_typed() {
  if (filling_) return;
  auto it = list_.get_selection()->get_selected();
  if (it && Glib::ustring((*it)[columns_.name]) != name_.get_text()) {
    filling_ = true;
    list_.get_selection()->unselect_all();
    filling_ = false;
  }
}

// Adapters and virtual boards come and go while the dialog is open too. The field keeps its
// name; the row of that name, when there still is one, is chosen again.
void PortDialog::refresh() {
  trace("refresh_comm_ports()\n");
  const std::string name = name_.get_text();
  get_avail_ports();
  int chosen = -1;
  const AppState& st = app();
  for (std::size_t i = 0; i < st.port_table.size() && chosen < 0; ++i)
    if (widget_text(st.port_table[i].name) == Glib::ustring(name)) chosen = static_cast<int>(i);
  fill(chosen);
  size_list();
  // A window keeps the size it opened with: it grows here to hold longer rows or more of them.
  Gtk::Requisition minimum, natural;
  get_preferred_size(minimum, natural);
  int width = 0, height = 0;
  get_size(width, height);
  if (natural.width > width || natural.height > height)
    resize(std::max(width, natural.width), std::max(height, natural.height));
}

// The dialog closes before the port changes hands: opening the new one talks to the board.
void PortDialog::set_comm_port_close(bool ok) {
  trace("set_comm_port_close(): ");
  AppState& st = app();
  const int row = ok ? chosen_row() : -1;
  // A name typed into the field leaves no row chosen: the text is the name.
  const std::string typed = ok && row < 0 ? trimmed(name_.get_text()) : std::string();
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
  // What the picture showed was the old board's.
  forget_board_outputs();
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
