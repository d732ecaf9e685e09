/*
 * Shows a slider from 0 to 255 with a readout that follows it, and hands the slider's value to
 * clock_button() when a button is pressed. A change of the adjustment, by the user or by
 * show_divider(), reaches on_slider(), which works out number and unit afresh.
 */
#include "gui/clock_window.h"

#include "core/inspect/cpu_clock.h"
#include "core/trace.h"
#include "gui/widget_text.h"

// The page size of 0 lets the slider reach 255, since an adjustment stops at upper minus page
// size. adjustment_ must stay declared before scale_, which is built from it.
ClockDialog::ClockDialog(WindowSlot<ClockDialog>& slot, Gtk::Window* parent)
    : slot_(slot),
      adjustment_(Gtk::Adjustment::create(0, 0, 255, 1, 1, 0)),
      scale_(adjustment_, Gtk::ORIENTATION_HORIZONTAL) {
  frame_toplevel(*this, clock_dialog_title(), parent, slot_);
  add(vbox_);
  vbox_.pack_start(top_, true, true, 0);

  top_.pack_start(left_, false, false, 0);
  limits_.pack_start(min_, false, true, 0);
  limits_.pack_end(max_, false, true, 0);
  left_.pack_start(limits_, true, true, 0);
  scale_.set_size_request(200, -1);
  scale_.set_draw_value(false);
  left_.pack_start(scale_, true, true, 0);

  top_.pack_start(right_, false, false, 0);
  right_.pack_start(spacer_, true, true, 0);
  right_.pack_start(readout_, true, true, 0);
  value_entry_.set_editable(false);
  // Wide enough for the longest number of the readout ("12.5", "6.25", "961"): with GTK 3's
  // padding a bare 30-pixel entry shows only the first digit.
  value_entry_.set_width_chars(4);
  value_entry_.set_size_request(30, -1);
  readout_.pack_start(value_entry_, true, true, 0);
  readout_.pack_start(unit_label_, true, true, 0);

  buttons_.set_homogeneous(true);
  vbox_.pack_start(buttons_, true, true, 0);
  // Each number is both the index of the button's label and the code on_button() receives.
  for (int number : {CLOCK_OK, CLOCK_APPLY, CLOCK_CLOSE}) {
    auto* button = Gtk::manage(new Gtk::Button(CLOCK_BUTTON_NAMES[static_cast<std::size_t>(number)]));
    button->signal_clicked().connect([this, number] { on_button(number); });
    buttons_.pack_start(*button, true, true, 0);
    if (number == CLOCK_CLOSE) escape_presses(*this, *button);
  }

  // Connected before the signal is emitted by hand below; the adjustment already stands at 0, so
  // setting it to 0 would emit nothing.
  adjustment_->signal_value_changed().connect(sigc::mem_fun(*this, &ClockDialog::on_slider));
  // The readout shows slider value 0 until the divider has been read.
  g_signal_emit_by_name(adjustment_->gobj(), "value-changed");
  show_all();
}

void ClockDialog::show_divider(std::uint8_t divider) { adjustment_->set_value(divider_to_slider(divider)); }

void ClockDialog::on_slider() {
  ClockReadout r = clock_readout(adjustment_->get_value());
  show_text(value_entry_, r.number);
  show_text(unit_label_, r.unit);
}

void ClockDialog::on_button(int number) {
  // clock_button() decides whether the dialog closes. The close comes last because the dialog may
  // not outlive it.
  if (clock_button(number, adjustment_->get_value())) slot_.close(this);
}

bool do_cpu_clk(WindowSlot<ClockDialog>& slot, Gtk::Window* parent) {
  trace("do_cpu_clk()\n");
  if (!slot) slot.open(parent);
  // Without a divider the slider stays where it was, at 0 in a new dialog, and the result is still
  // true.
  if (auto d = read_clock_divider()) slot->show_divider(*d);
  return true;
}
