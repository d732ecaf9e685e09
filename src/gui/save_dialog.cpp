/*
 * Asks for an address range and hands it, as typed, to save_button. The fields start from
 * start_addr and end_addr in the application state; both buttons, and Return in the second field,
 * lead to on_button, which closes the dialog only if save_button says so. busy_ is set for the
 * length of that call, and while it is set further presses, closes and a new do_save_ram are
 * turned away.
 */
#include "gui/save_dialog.h"

#include <cstdio>

#include "core/app_state.h"
#include "core/monitor/offline.h"
#include "core/monitor/flash.h"
#include "core/monitor/run_control.h"
#include "core/trace.h"
#include "gui/gui.h"
#include "gui/handlers.h"

namespace {

// At least four hex digits, zero-filled: 0x80 gives 0080. A negative value shows in its
// eight-digit unsigned form, -1 as FFFFFFFF, which the buffer holds.
Glib::ustring address_text(std::int32_t addr) {
  char text[16];
  std::snprintf(text, sizeof text, "%4.4X", static_cast<unsigned>(addr));
  return text;
}

}  // namespace

SaveDialog::SaveDialog(WindowSlot<SaveDialog>& slot, Gtk::Window* parent) : slot_(slot) {
  set_title(offline_title("Save to Flash"));
  set_modal(true);
  set_border_width(10);
  place_on_parent(*this, parent);
  escape_presses(*this, cancel_);
  default_button(*this, save_);

  for (Gtk::Entry* entry : {&from_entry_, &to_entry_}) {
    entry->set_width_chars(4);
    entry->set_size_request(50, -1);
  }
  from_entry_.set_text(address_text(app().start_addr));
  to_entry_.set_text(address_text(app().end_addr));
  range_.pack_start(from_label_, Gtk::PACK_SHRINK);
  range_.pack_start(from_entry_, Gtk::PACK_EXPAND_WIDGET);
  range_.pack_start(to_label_, Gtk::PACK_SHRINK);
  range_.pack_start(to_entry_, Gtk::PACK_EXPAND_WIDGET);

  buttons_.set_homogeneous(true);
  buttons_.pack_start(save_, Gtk::PACK_EXPAND_WIDGET);
  buttons_.pack_start(cancel_, Gtk::PACK_EXPAND_WIDGET);

  rows_.pack_start(range_, Gtk::PACK_EXPAND_WIDGET);
  rows_.pack_start(buttons_, Gtk::PACK_EXPAND_WIDGET);
  add(rows_);

  from_entry_.signal_activate().connect([this] { to_entry_.grab_focus(); });
  to_entry_.signal_activate().connect([this] { on_button(true); });
  save_.signal_clicked().connect([this] { on_button(true); });
  cancel_.signal_clicked().connect([this] { on_button(false); });
  signal_delete_event().connect([this](GdkEventAny*) {
    close_unless_busy();
    // True keeps GTK from destroying the window itself; closing goes through the slot.
    return true;
  });
  show_all();
}

// Nothing closes the dialog while busy (close_unless_busy, do_save_ram), so it outlives the save.
void SaveDialog::on_button(bool save) {
  if (busy_) return;
  busy_ = true;
  const std::string from = from_entry_.get_text();
  const std::string to = to_entry_.get_text();
  const bool close = save_button(save, from, to);
  // Cleared before the close, which close_unless_busy would otherwise refuse.
  busy_ = false;
  if (close) close_unless_busy();
}

// A window manager's close during a save is refused: the save still reports into the dialog.
void SaveDialog::close_unless_busy() {
  if (!busy_) slot_.close(this);
}

void do_save_ram(WindowSlot<SaveDialog>& slot, Gtk::Window* parent) {
  trace("do_save_ram()\n");
  if (slot && slot->busy()) return;
  slot.open(parent);
}

void save_ram() {
  trace("save_ram()\n");
  if (connect_rule()) do_save_ram(gui().save, gui().main());
}
