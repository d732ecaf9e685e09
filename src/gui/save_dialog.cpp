// The "Save to Flash" dialog: the range to copy into flash, Save and Cancel.
// The save itself runs in monitor/flash through the front end.
#include <gtkmm.h>

#include <cstdio>
#include <memory>

#include "core/app_state.h"
#include "core/session.h"
#include "gui/gtk_frontend.h"
#include "gui/gtk_windows.h"
#include "gui/window_lifetime.h"
#include "gui/handlers.h"
#include "core/trace.h"
#include "core/monitor/flash.h"
#include "core/monitor/run_control.h"

namespace {

struct SaveDialog {
  Gtk::Window window;
  Gtk::Box rows{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Box range{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Label from_label{"From addr: $"};
  Gtk::Entry from_entry;
  Gtk::Label to_label{"to addr: $"};
  Gtk::Entry to_entry;
  Gtk::Box buttons{Gtk::ORIENTATION_HORIZONTAL, 20};
  Gtk::Button save{"Save"};
  Gtk::Button cancel{"Cancel"};
  bool busy = false;  // a save is running: the dialog must outlive it
};

WindowSlot<SaveDialog> g_dialog;

Glib::ustring address_text(std::int32_t addr) {
  char text[16];
  std::snprintf(text, sizeof text, "%4.4X", static_cast<unsigned>(addr));
  return text;
}

void close_save_dialog();
void focus_to_entry();
void save_ram_button_cb(bool save);

Gtk::Window* do_save_ram(Gtk::Window* parent) {
  trace("do_save_ram()\n");
  if (g_dialog && g_dialog->busy) return &g_dialog->window;
  close_save_dialog();
  SaveDialog& d = g_dialog.open(std::make_unique<SaveDialog>());
  d.window.set_title(session().offline() ? "Save to Flash - offline" : "Save to Flash");
  d.window.set_modal(true);
  d.window.set_border_width(10);
  place_on_parent(d.window, parent);
  escape_presses(d.window, d.cancel);
  default_button(d.window, d.save);

  for (Gtk::Entry* entry : {&d.from_entry, &d.to_entry}) {
    entry->set_width_chars(4);
    entry->set_size_request(50, -1);
  }
  d.from_entry.set_text(address_text(app().start_addr));
  d.to_entry.set_text(address_text(app().end_addr));
  d.range.pack_start(d.from_label, Gtk::PACK_SHRINK);
  d.range.pack_start(d.from_entry, Gtk::PACK_EXPAND_WIDGET);
  d.range.pack_start(d.to_label, Gtk::PACK_SHRINK);
  d.range.pack_start(d.to_entry, Gtk::PACK_EXPAND_WIDGET);

  d.buttons.set_homogeneous(true);
  d.buttons.pack_start(d.save, Gtk::PACK_EXPAND_WIDGET);
  d.buttons.pack_start(d.cancel, Gtk::PACK_EXPAND_WIDGET);

  d.rows.pack_start(d.range, Gtk::PACK_EXPAND_WIDGET);
  d.rows.pack_start(d.buttons, Gtk::PACK_EXPAND_WIDGET);
  d.window.add(d.rows);

  d.from_entry.signal_activate().connect(&focus_to_entry);
  d.to_entry.signal_activate().connect([] { save_ram_button_cb(true); });
  d.save.signal_clicked().connect([] { save_ram_button_cb(true); });
  d.cancel.signal_clicked().connect([] { save_ram_button_cb(false); });
  d.window.signal_delete_event().connect([](GdkEventAny*) {
    close_save_dialog();
    return true;
  });
  d.window.show_all();
  return &d.window;
}

void focus_to_entry() {
  if (g_dialog) g_dialog->to_entry.grab_focus();
}

void save_ram_button_cb(bool save) {
  if (!g_dialog || g_dialog->busy) return;
  g_dialog->busy = true;
  const std::string from = g_dialog->from_entry.get_text();
  const std::string to = g_dialog->to_entry.get_text();
  const bool close = save_button(save, from, to);
  g_dialog->busy = false;
  if (close) close_save_dialog();
}

// A window manager's close during a save is refused: the save still reports into the dialog.
void close_save_dialog() {
  if (!g_dialog || g_dialog->busy) return;
  g_dialog.close();
}

}  // namespace

void save_ram() {
  trace("save_ram()\n");
  if (connect_rule()) do_save_ram(gtk_frontend().window_of(Win::Main));
}

void register_save_dialog(GtkFrontend& fe) {
  fe.register_window(Win::Save,
                     GtkFrontend::WindowHooks{
                         .exists = [] { return static_cast<bool>(g_dialog); },
                         .create =
                             [] {
                               if (!g_dialog) do_save_ram(gtk_frontend().window_of(Win::Main));
                               return true;
                             },
                         .set_field = [](Field, std::string_view) { return false; },
                         .window = []() -> Gtk::Window* { return g_dialog ? &g_dialog->window : nullptr; },
                     });
}
