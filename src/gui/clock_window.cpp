// The "Set the CPU Clock" dialog: a slider over the divider's complement, its frequency
// beside it, OK/Apply/Close. Reading and writing the divider live in cpu_clock.cpp.
#include <gtkmm.h>

#include "gui/gtk_frontend.h"
#include "gui/gtk_windows.h"
#include "core/trace.h"
#include "core/inspect/cpu_clock.h"
#include "gui/window_lifetime.h"
#include "gui/widget_text.h"

namespace {

struct ClockDialog {
  GtkFrontend* fe = nullptr;
  WindowSlot<Gtk::Window> window;
  Glib::RefPtr<Gtk::Adjustment> adjustment;
  Gtk::Entry* value_entry = nullptr;
  Gtk::Label* unit_label = nullptr;
};
ClockDialog g_clock;

void close_clock_window() {
  g_clock.value_entry = nullptr;
  g_clock.unit_label = nullptr;
  g_clock.adjustment.reset();
  g_clock.window.close();
}

void cpu_clk_slider_cb() {
  if (!g_clock.adjustment || !g_clock.value_entry) return;
  ClockReadout r = clock_readout(g_clock.adjustment->get_value());
  show_text(*g_clock.value_entry, r.number);
  show_text(*g_clock.unit_label, r.unit);
}

void cpu_clk_button_cb(int number) {
  if (!g_clock.adjustment) return;
  if (clock_button(number, g_clock.adjustment->get_value())) close_clock_window();
}

void build_clock_window() {
  Gtk::Window* parent = g_clock.fe->window_of(Win::Main);
  Gtk::Window* w = &g_clock.window.open(new_toplevel<close_clock_window>(clock_dialog_title(), parent));
  close_with_parent<close_clock_window>(parent, &g_clock);

  auto* vbox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10));
  w->add(*vbox);

  auto* top = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
  vbox->pack_start(*top, true, true, 0);

  auto* left = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  top->pack_start(*left, false, false, 0);
  auto* limits = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
  limits->pack_start(*Gtk::manage(new Gtk::Label("min")), false, true, 0);
  limits->pack_end(*Gtk::manage(new Gtk::Label("max")), false, true, 0);
  left->pack_start(*limits, true, true, 0);

  g_clock.adjustment = Gtk::Adjustment::create(0, 0, 255, 1, 1, 0);
  auto* scale = Gtk::manage(new Gtk::Scale(g_clock.adjustment, Gtk::ORIENTATION_HORIZONTAL));
  scale->set_size_request(200, -1);
  scale->set_draw_value(false);
  left->pack_start(*scale, true, true, 0);

  auto* right = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  top->pack_start(*right, false, false, 0);
  right->pack_start(*Gtk::manage(new Gtk::Label(" ")), true, true, 0);
  auto* readout = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  right->pack_start(*readout, true, true, 0);
  g_clock.value_entry = Gtk::manage(new Gtk::Entry());
  g_clock.value_entry->set_editable(false);
  // Wide enough for the longest number of the readout ("12.5", "6.25", "961"): with GTK 3's
  // padding a bare 30-pixel entry shows only the first digit.
  g_clock.value_entry->set_width_chars(4);
  g_clock.value_entry->set_size_request(30, -1);
  g_clock.unit_label = Gtk::manage(new Gtk::Label("MHz"));
  readout->pack_start(*g_clock.value_entry, true, true, 0);
  readout->pack_start(*g_clock.unit_label, true, true, 0);

  auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 20));
  buttons->set_homogeneous(true);
  vbox->pack_start(*buttons, true, true, 0);
  for (int number : {CLOCK_OK, CLOCK_APPLY, CLOCK_CLOSE}) {
    auto* button = Gtk::manage(new Gtk::Button(CLOCK_BUTTON_NAMES[static_cast<std::size_t>(number)]));
    button->signal_clicked().connect([number] { cpu_clk_button_cb(number); });
    buttons->pack_start(*button, true, true, 0);
    if (number == CLOCK_CLOSE) escape_presses(*w, *button);
  }

  g_clock.adjustment->signal_value_changed().connect(sigc::ptr_fun(cpu_clk_slider_cb));
  // The readout shows slider value 0 until the divider has been read.
  g_signal_emit_by_name(g_clock.adjustment->gobj(), "value-changed");
  w->show_all();
}

// Builds the dialog when it is closed; on every call reads the divider and moves the slider to it.
bool do_cpu_clk() {
  trace("do_cpu_clk()\n");
  if (!g_clock.window) build_clock_window();
  if (auto d = read_clock_divider()) g_clock.adjustment->set_value(divider_to_slider(*d));
  return true;
}

}  // namespace

void register_clock_window(GtkFrontend& fe) {
  g_clock.fe = &fe;
  fe.register_window(Win::Clock, {
                                     .exists = [] { return static_cast<bool>(g_clock.window); },
                                     .create = do_cpu_clk,
                                     .set_field = [](Field, std::string_view) { return false; },
                                     .window = [] { return g_clock.window.get(); },
                                 });
}
