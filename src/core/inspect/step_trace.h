// The trace of a run of steps, one row per step (trelliq-ctl step --trace, --json).
//   TRACE_COLUMNS             step, pc, ir, acc, sr, x, sp, iv, instruction
//   trace_csv_header()        "step,pc,ir,acc,sr,x,sp,iv,instruction" and a line end
//   TraceRow                  a step's number, its registers in hex as its dump gave them (after
//                             the step; "" where the dump held none), the instruction it executed
//   trace_row(record, instr)  the row of a step
//   trace_csv_line(row)       the row as one CSV line: a field holding a comma, a quote or a line
//                             end is quoted, its quotes doubled
//   TraceCode(span)           the program's bytes, read with md (nothing shown) where the steps go:
//     instruction(pc)         the disassembler's line of the instruction at pc, without its line
//                             end; none when its bytes could not be read. An instruction outside
//                             what was read (the PC left it) reads span bytes from pc on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/inspect/registers.h"
#include "core/inspect/stepping.h"

inline constexpr std::array<const char*, 9> TRACE_COLUMNS = {"step", "pc", "ir",  "acc",        "sr",
                                                              "x",    "sp", "iv", "instruction"};

struct TraceRow {
  unsigned step = 0;
  std::array<std::string, REGISTER_COUNT> registers;  // in the order of REGISTER_ROWS
  std::string instruction;
};

std::string trace_csv_header();
TraceRow trace_row(const StepRecord& record, std::string instruction);
std::string trace_csv_line(const TraceRow& row);

class TraceCode {
 public:
  explicit TraceCode(unsigned span) : span_(span == 0 ? 1 : span) {}
  std::optional<std::string> instruction(std::uint16_t pc);

 private:
  bool holds(std::uint32_t from, std::uint32_t to) const { return from >= from_ && to <= to_; }

  unsigned span_;
  std::uint32_t from_ = 0;  // what was read: from_ .. to_ - 1
  std::uint32_t to_ = 0;
};
