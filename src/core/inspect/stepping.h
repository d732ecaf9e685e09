// Stepping the CPU: the step byte and the register dump it answers with.
//   do_step()                   the "Step" button: one step, its dump in the register window
//   single_step(dump)           the same, with what the dump said; how the step ended
//   install_register_dump()     a register dump the board sends by itself (the poll found its
//                               header) is shown in the register window too
//   step_run(plan, each)        steps as a run (Debug/Step N, Debug/Run to Address, trelliq-ctl
//                               step N): each answer read as it arrives, up to the prompt, the
//                               register window and the line at the PC updated after every step,
//                               the step number on the status line; stops at the count, at the
//                               address, on Cancel (after the step being answered), on a halted
//                               CPU and on a lost line or a board that does not answer
//   step_run_text(plan, result) what the status line says once a run has ended
// A single step waits 200 ms before it reads its answer, as it always has; the steps of a run
// do not: a board that answers at once is stepped as fast as it answers, a real line at the
// pace of its answers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/inspect/registers.h"

void do_step();
void install_register_dump();

enum class StepOutcome {
  Answered,    // a register dump came
  CutShort,    // a dump came but not all of it: the fill has said so ("Not connected")
  Halted,      // the prompt alone: the CPU has stopped ("Reset")
  NoAnswer,    // neither the prompt nor a dump within the bound, or the line failed
  NotStarted,  // no board to step, or no register window; offline: the offline texts
};

StepOutcome single_step(RegisterDump& dump);

struct StepPlan {
  unsigned count = 1;                  // the steps; while running to until, the most there may be
  std::optional<std::uint16_t> until;  // stop once the program counter equals it
};

enum class StepStop {
  Done,        // count steps
  Reached,     // the program counter reached until
  Maximum,     // count steps, and until not reached
  Cancelled,   // Cancel (or Escape, or Ctrl-C) after the step being answered
  Halted,      // the CPU answered a step with the prompt alone
  NoAnswer,    // no answer within the bound
  LineLost,    // the line was lost
  CutShort,    // a dump cut short (the status line says how far it came)
  Stopped,     // each() asked to stop
  NotStarted,  // no board to step, or no register window
  Offline,     // nothing to step: the register window shows its offline texts
};

struct StepRecord {
  unsigned number = 0;                     // from 1
  std::optional<std::uint16_t> pc_before;  // the program counter the step started from, when known
  RegisterDump dump;                       // what its answer said
};

struct StepRunResult {
  StepStop stop = StepStop::NotStarted;
  unsigned steps = 0;  // steps the board answered
};

// each is called after every answered step; false ends the run there (Stopped).
StepRunResult step_run(const StepPlan& plan, const std::function<bool(const StepRecord&)>& each = {});
std::string step_run_text(const StepPlan& plan, const StepRunResult& result);
