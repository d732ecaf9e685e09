/*
 * Fetches the opcode at PC and steps past it by its length, wrapping from FFFF to 0000.
 */
#include "cpu_step.h"

#include "core/inspect/opcode_table.h"

StepResult cpu_step(Machine& m) {
  if (m.halted) return StepResult::Halted;
  std::uint8_t op = m.mem[m.regs.pc];
  m.regs.ir = op;
  m.regs.pc = static_cast<std::uint16_t>(m.regs.pc + instruction_length(op));
  if (op == OP_HALT) m.halted = true;
  return StepResult::Executed;
}
