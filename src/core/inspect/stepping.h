// Stepping the CPU: the step byte and the register dump it answers with.
//   do_step()                   the "Step" button: one step, its dump in the register window
//   install_register_dump()     a register dump the board sends by itself (the poll found its
//                               header) is shown in the register window too
#pragma once

void do_step();
void install_register_dump();
