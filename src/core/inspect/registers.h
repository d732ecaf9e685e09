// CPU register display: the monitor's register dump read into the register window.
//   disp_cpu_reg()            the menu command (core/handlers.h): connect rule, window, dump
//   refresh_cpu_regs()        request a dump and fill the open window (its Refresh button)
//   do_disp_cpu_reg()         the register window, built when missing; false when it cannot be
//   fill_cpu_regs(ex, pending)  the dump's register lines into the window, from the pending
//                             text first and then from the answer of ex; 0, or 1 when a read failed:
//                             then "Not connected", and a dump cut short clears the fields that
//                             did not arrive and says so on the status line
//   fill_registers(ex, pace, dump)  the same, with what it read in dump; Paced: no progress window
//                             and no pause, the answer read up to its prompt (the steps of a run)
// Every fill marks the registers and flags whose value differs from the one the window showed
// before (core/inspect/changes.h), and the line at the program counter in the walker's
// disassembly (core/inspect/walker.h).
//   REGISTER_ROWS             the dump's register lines in the order they arrive
//   FLAG_BOXES                the status register's flag boxes, left to right
// GTK-free: the window is reached through frontend() (Win::Registers, Field::*).
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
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

inline constexpr std::size_t REGISTER_COUNT = std::size(REGISTER_ROWS);

// What a fill read of a dump, row by row in the order of REGISTER_ROWS: the text from the line's
// "$" ("$4002"); none where the line held no "$" or never came.
struct RegisterDump {
  std::array<std::optional<std::string>, REGISTER_COUNT> text;
  bool complete = false;  // every register line came
  // The program counter, when its line held hex digits after the "$".
  [[nodiscard]] std::optional<std::uint16_t> pc() const;
};

enum class FillPace {
  Window,  // the progress window and its pauses, the end of the answer read as every reader does
  Paced,   // none of them: the answer is read as it arrives, up to the monitor's prompt
};

void disp_cpu_reg();
void refresh_cpu_regs();
bool do_disp_cpu_reg();
// Online, the line holding "register dump" has been read already, in the exchange given.
// Offline the fields get their offline texts. board_state changes only on failure.
int fill_cpu_regs(Exchange& answer, std::string_view pending = {});
int fill_registers(Exchange& answer, FillPace pace, RegisterDump& dump, std::string_view pending = {});
