// CPU register display: the monitor's register dump read into the register window.
//   disp_cpu_reg()            the menu command (core/handlers.h): connect rule, window, dump
//   refresh_cpu_regs()        request a dump and fill the open window (its Refresh button)
//   do_disp_cpu_reg()         the register window, built when missing; false when it cannot be
//   fill_cpu_regs(ex, pending)  the dump's register lines into the window, from the pending
//                             text first and then from the answer of ex; 0, or 1 when a read failed:
//                             then "Not connected", and a dump cut short clears the fields that
//                             did not arrive and says so on the status line
//   REGISTER_ROWS             the dump's register lines in the order they arrive
//   FLAG_BOXES                the status register's flag boxes, left to right
// GTK-free: the window is reached through frontend() (Win::Registers, Field::*).
#pragma once

#include <string_view>

#include "core/monitor/frontend.h"

class Exchange;

struct RegisterRow {
  std::string_view frame;   // the window's frame label
  Field field;              // Field::FlagI for the status register (all five flag boxes)
  const char* trace_label;  // the trace shows label and value: "PC =$4000"
  bool status_register = false;
};

inline constexpr RegisterRow REGISTER_ROWS[] = {
    {"Program Counter", Field::Pc, "PC ="},  {"Instruction Reg", Field::Ir, "IR ="},
    {"Accumulator", Field::Acc, "ACC="},     {"Status Reg", Field::FlagI, "SR =", true},
    {"Index Reg", Field::X, "X  ="},         {"Stack Pointer", Field::Sp, "SP ="},
    {"Interrupt Vector", Field::Iv, "IV ="},
};

// The flag boxes in the order of SR_FLAGS (core/monitor/answers.h): I O N Z C.
struct FlagBox {
  Field field;
  std::string_view offline_text;  // the five boxes read o f l i n offline
};

inline constexpr FlagBox FLAG_BOXES[] = {
    {Field::FlagI, "o"}, {Field::FlagO, "f"}, {Field::FlagN, "l"}, {Field::FlagZ, "i"}, {Field::FlagC, "n"},
};

inline constexpr std::string_view REGISTER_OFFLINE_TEXT = "offline";
inline constexpr std::string_view REGISTER_INITIAL_TEXT = "$XX";
inline constexpr std::string_view FLAG_INITIAL_TEXT = "X";

void disp_cpu_reg();
void refresh_cpu_regs();
bool do_disp_cpu_reg();
// Online, the line holding "register dump" has been read already, in the exchange given.
// Offline the fields get their offline texts. board_state changes only on failure.
int fill_cpu_regs(Exchange& answer, std::string_view pending = {});
