// The "CPU Register Display" window: six register entries and the five status flag boxes,
// with Refresh and Close. What it shows comes from inspect/registers (fill_cpu_regs).
#include <gtkmm.h>

#include <map>

#include "gui/gtk_frontend.h"
#include "gui/gtk_windows.h"
#include "gui/window_lifetime.h"
#include "gui/widget_text.h"
#include "core/inspect/registers.h"
#include "core/monitor/answers.h"

namespace {

// reg_window: the window while it is open; it exists at most once.
WindowSlot<Gtk::Window> g_window;
std::map<Field, Gtk::Entry*> g_entries;

// The columns of register frames, top to bottom.
constexpr Field LEFT_COLUMN[] = {Field::Acc, Field::Ir, Field::Iv};
constexpr Field RIGHT_COLUMN[] = {Field::Pc, Field::X, Field::Sp};

constexpr int REGISTER_FRAME_PADDING = 2;
constexpr int FLAG_FRAME_PADDING = 4;

// GTK 3 entries are taller than the 20 pixels asked for; let them shrink to it.
constexpr const char* ENTRY_CSS = "entry.trelliq-reg { min-height: 0; padding: 0 2px; }";

std::string_view frame_label(Field field) {
  for (const auto& row : REGISTER_ROWS)
    if (row.field == field && !row.status_register) return row.frame;
  return {};
}

void close_reg_window() {
  g_entries.clear();
  g_window.close();
}

Gtk::Entry* make_entry(Field field, std::string_view text, int width) {
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_editable(false);
  entry->set_alignment(0.5);
  entry->set_width_chars(1);
  entry->set_size_request(width, 20);
  show_text(*entry, text);
  entry->get_style_context()->add_class("trelliq-reg");
  g_entries[field] = entry;
  return entry;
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

Gtk::Box* make_column(const Field (&fields)[3]) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  for (Field f : fields)
    column->pack_start(*make_frame(frame_label(f), make_entry(f, REGISTER_INITIAL_TEXT, 60)), true, true,
                       REGISTER_FRAME_PADDING);
  return column;
}

void install_css() {
  static bool done = false;
  if (done) return;
  auto screen = Gdk::Screen::get_default();
  if (!screen) return;
  auto css = Gtk::CssProvider::create();
  css->load_from_data(ENTRY_CSS);
  Gtk::StyleContext::add_provider_for_screen(screen, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  done = true;
}

bool build_reg_window(GtkFrontend& fe) {
  if (g_window) return true;
  install_css();
  Gtk::Window* parent = fe.window_of(Win::Main);
  Gtk::Window* win = &g_window.open(new_toplevel<close_reg_window>("CPU Register Display", parent));
  // It goes when the main window goes.
  close_with_parent<close_reg_window>(parent, &g_window);

  auto* vbox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  win->add(*vbox);

  auto* columns = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  columns->set_homogeneous(true);
  columns->pack_start(*make_column(LEFT_COLUMN), true, true, 0);
  columns->pack_start(*make_column(RIGHT_COLUMN), true, true, 0);
  vbox->pack_start(*columns, true, true, 0);

  auto* status = Gtk::make_managed<Gtk::Frame>("Status Reg");
  status->set_label_align(0.5, 0.5);
  auto* flags = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  flags->set_border_width(4);
  for (std::size_t i = 0; i < SR_FLAGS.size(); ++i)
    flags->pack_start(*make_frame(SR_FLAGS[i].name, make_entry(FLAG_BOXES[i].field, FLAG_INITIAL_TEXT, 20)),
                      true, true, FLAG_FRAME_PADDING);
  status->add(*flags);
  vbox->pack_start(*status, true, true, REGISTER_FRAME_PADDING);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  buttons->set_homogeneous(true);
  auto* refresh = Gtk::make_managed<Gtk::Button>("Refresh");
  refresh->signal_clicked().connect([] { refresh_cpu_regs(); });
  auto* close = Gtk::make_managed<Gtk::Button>("Close");
  close->signal_clicked().connect([] { close_reg_window(); });
  buttons->pack_start(*refresh, true, true, 0);
  buttons->pack_start(*close, true, true, 0);
  vbox->pack_start(*buttons, true, true, 0);
  escape_presses(*win, *close);

  win->show_all();
  return true;
}

}  // namespace

void register_registers_window(GtkFrontend& fe) {
  GtkFrontend::WindowHooks hooks;
  hooks.exists = [] { return static_cast<bool>(g_window); };
  hooks.create = [&fe] { return build_reg_window(fe); };
  hooks.set_field = [](Field field, std::string_view text) {
    auto it = g_entries.find(field);
    if (it == g_entries.end()) return false;
    show_text(*it->second, text);
    return true;
  };
  hooks.window = [] { return g_window.get(); };
  fe.register_window(Win::Registers, std::move(hooks));
}
