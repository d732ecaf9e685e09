// One CPU step, the only place that executes instructions, so a full CPU core can replace it.
//   cpu_step(machine)   execute the instruction at PC: IR takes the opcode, PC advances by its
//                       length (1 for an undefined opcode); HALT stops the CPU
#pragma once

#include "board_machine.h"

enum class StepResult {
  Executed,  // one instruction ran (HALT included: it stops the CPU after it)
  Halted,    // the CPU was already stopped; nothing ran
};

StepResult cpu_step(Machine& machine);
