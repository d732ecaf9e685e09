/*
 * Builds the read-only entries of the register window and lets callers update them by Field. The
 * constructor lays out two columns of framed registers, then a row of flag boxes, and make_entry
 * files each entry under its Field in entries_ as it goes. show_field and mark_field find the
 * entry through that map, so the layout code decides which fields the window answers for. Refresh
 * just calls refresh_cpu_regs; later texts reach the entries through show_field.
 */
#include "gui/registers_window.h"

#include "core/inspect/registers.h"
#include "core/monitor/answers.h"
#include "gui/change_marks.h"
#include "gui/widget_text.h"

namespace {

// The columns of register frames, top to bottom.
constexpr Field LEFT_COLUMN[] = {Field::Acc, Field::Ir, Field::Iv};
constexpr Field RIGHT_COLUMN[] = {Field::Pc, Field::X, Field::Sp};

constexpr int REGISTER_FRAME_PADDING = 2;
constexpr int FLAG_FRAME_PADDING = 4;

// GTK 3 entries are taller than the 20 pixels asked for; let them shrink to it.
constexpr const char* ENTRY_CSS = "entry.trelliq-reg { min-height: 0; padding: 0 2px; }";

std::string_view frame_label(Field field) {
  // Rows flagged status_register are passed over even when their field matches. A field with no
  // other row gets an empty label, not an error.
  for (const auto& row : REGISTER_ROWS)
    if (row.field == field && !row.status_register) return row.frame;
  return {};
}

Gtk::Frame* make_frame(std::string_view label, Gtk::Entry* entry) {
  auto* frame = Gtk::make_managed<Gtk::Frame>(widget_text(label));
  frame->set_label_align(0.5, 0.5);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->set_border_width(4);
  box->pack_start(*entry, true, true, 0);
  frame->add(*box);
  return frame;
}

}  // namespace

RegistersWindow::RegistersWindow(WindowSlot<RegistersWindow>& slot, Gtk::Window* parent)
    : slot_(slot), entry_css_(Gtk::CssProvider::create()) {
  entry_css_->load_from_data(ENTRY_CSS);
  frame_toplevel(*this, "CPU Register Display", parent, slot_);
  add(vbox_);

  columns_.set_homogeneous(true);
  columns_.pack_start(*make_column(LEFT_COLUMN), true, true, 0);
  columns_.pack_start(*make_column(RIGHT_COLUMN), true, true, 0);
  vbox_.pack_start(columns_, true, true, 0);

  status_.set_label_align(0.5, 0.5);
  flags_.set_border_width(4);
  // SR_FLAGS gives the label and FLAG_BOXES the field at the same index, so the two tables must
  // keep the same order and FLAG_BOXES must be at least as long.
  for (std::size_t i = 0; i < SR_FLAGS.size(); ++i)
    flags_.pack_start(*make_frame(SR_FLAGS[i].name, make_entry(FLAG_BOXES[i].field, FLAG_INITIAL_TEXT, 20)),
                      true, true, FLAG_FRAME_PADDING);
  status_.add(flags_);
  vbox_.pack_start(status_, true, true, REGISTER_FRAME_PADDING);

  buttons_.build(
      *this, [] { refresh_cpu_regs(); }, [this] { slot_.close(this); });
  vbox_.pack_start(buttons_.row, true, true, 0);

  show_all();
}

Gtk::Entry* RegistersWindow::make_entry(Field field, std::string_view text, int width) {
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_editable(false);
  entry->set_alignment(0.5);
  entry->set_width_chars(1);
  entry->set_size_request(width, 20);
  show_text(*entry, text);
  entry->get_style_context()->add_class("trelliq-reg");
  // A provider added to one widget's style context styles that widget alone, so each entry is
  // given the shared one.
  entry->get_style_context()->add_provider(entry_css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The map borrows the pointer: the entry is managed and goes with its frame. A second entry for
  // the same field would replace the first here, and the first would then keep its initial text.
  entries_[field] = entry;
  return entry;
}

Gtk::Box* RegistersWindow::make_column(const Field (&fields)[3]) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  for (Field f : fields)
    column->pack_start(*make_frame(frame_label(f), make_entry(f, REGISTER_INITIAL_TEXT, 60)), true, true,
                       REGISTER_FRAME_PADDING);
  return column;
}

bool RegistersWindow::show_field(Field field, std::string_view text) {
  auto it = entries_.find(field);
  if (it == entries_.end()) return false;
  show_text(*it->second, text);
  return true;
}

bool RegistersWindow::mark_field(Field field, bool changed) {
  auto it = entries_.find(field);
  if (it == entries_.end()) return false;
  show_changed(*it->second, changed);
  return true;
}
