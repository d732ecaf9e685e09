/*
 * Asks for a step count, or for an address with a step limit, and starts the run. One dialog class
 * serves both forms: form_ picks the title, the labels, the limits and whether the address row is
 * there. The starting values come from step_asked in the application state, and go() writes the
 * accepted ones back before it closes the dialog and passes a StepPlan to step_run; Cancel leaves
 * them as they were.
 */
#include "gui/step_dialog.h"

#include <cstdio>
#include <string>

#include "core/app_state.h"
#include "core/inspect/stepping.h"
#include "core/monitor/channel.h"
#include "core/monitor/run_control.h"
#include "core/trace.h"
#include "gui/gui.h"
#include "gui/handlers.h"

namespace {

// Step N asks for at most as many steps as trelliq-ctl step N takes; a run to an address may
// go on for a while longer.
constexpr double MOST_STEPS = 65535;
constexpr double MOST_RUN_STEPS = 1000000;
constexpr unsigned DEFAULT_ADDRESS = 0x4000;

void open_step_dialog(StepForm form) {
  if (!connect_rule()) return;
  gui().step.open(gui().main(), form);
}

}  // namespace

StepDialog::StepDialog(WindowSlot<StepDialog>& slot, Gtk::Window* parent, StepForm form)
    : slot_(slot), form_(form), go_(form == StepForm::Count ? "Step" : "Run") {
  const StepAsked& asked = app().step_asked;
  frame_toplevel(*this, form == StepForm::Count ? "Step N" : "Run to Address", parent, slot_);
  set_modal(true);

  grid_.set_row_spacing(10);
  grid_.set_column_spacing(10);
  grid_.set_column_homogeneous(true);
  add(grid_);

  // With the address row present the count lands in grid row 1 and the buttons in row 2; without
  // it they take rows 0 and 1.
  int row = 0;
  if (form == StepForm::Address) {
    // The address last run to, else where the program counter stands.
    const std::optional<std::uint16_t> at = asked.until ? asked.until : app().shown.pc;
    // Four hex digits and the terminator fit in eight bytes. Nothing is zero-filled: 0x80 shows as
    // 80, and with neither address known the field shows 4000.
    char value[8];
    std::snprintf(value, sizeof value, "%X", static_cast<unsigned>(at.value_or(DEFAULT_ADDRESS)));
    address_.set_text(value);
    address_.set_width_chars(6);
    address_.set_activates_default(true);
    address_label_.set_xalign(0.0);
    grid_.attach(address_label_, 0, row);
    grid_.attach(address_, 1, row++);
  }
  count_label_.set_text(form == StepForm::Count ? "Steps" : "At most (steps)");
  count_label_.set_xalign(0.0);
  count_.set_range(1, form == StepForm::Count ? MOST_STEPS : MOST_RUN_STEPS);
  count_.set_increments(1, 10);
  count_.set_digits(0);
  count_.set_numeric(true);
  count_.set_value(form == StepForm::Count ? asked.count : asked.most);
  count_.set_activates_default(true);
  grid_.attach(count_label_, 0, row);
  grid_.attach(count_, 1, row++);
  grid_.attach(go_, 0, row);
  grid_.attach(cancel_, 1, row);

  go_.signal_clicked().connect([this] { go(); });
  cancel_.signal_clicked().connect([this] { cancel(); });
  escape_presses(*this, cancel_);
  default_button(*this, go_);
  show_all();
  (form == StepForm::Address ? static_cast<Gtk::Widget&>(address_) : count_).grab_focus();
}

void StepDialog::cancel() { slot_.close(this); }

// The dialog goes before the run starts; the run does not touch it (it is freed meanwhile).
void StepDialog::go() {
  // Text typed into a spin button becomes its value only on an update; without this the plan could
  // take the old number. The range set in the constructor keeps the result at 1 or more.
  count_.update();
  StepAsked& asked = app().step_asked;
  StepPlan plan;
  plan.count = static_cast<unsigned>(count_.get_value_as_int());
  if (form_ == StepForm::Address) {
    // Kept to 16 bits: a parsed 0x14000 becomes 0x4000.
    plan.until = static_cast<std::uint16_t>(hex_to_int(address_.get_text().raw()) & 0xFFFF);
    asked.until = plan.until;
    asked.most = plan.count;
  } else {
    asked.count = plan.count;
  }
  slot_.close(this);
  step_run(plan);
}

void step_n() {
  trace("step_n()\n");
  open_step_dialog(StepForm::Count);
}

void run_to_address() {
  trace("run_to_address()\n");
  open_step_dialog(StepForm::Address);
}
