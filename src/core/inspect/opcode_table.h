// The instruction set of the board's 8-bit CPU, one row per opcode byte.
//   opcode_table[op]   mnemonic (6 characters, blank-filled), operand prefix and suffix,
//                      length 1..3, or length 0 for an undefined opcode
//   instruction_length(op)  1 for undefined opcodes, else the table's length
#pragma once

#include <array>
#include <cstdint>

struct OpcodeEntry {
  const char* mnemonic = "";
  const char* prefix = "";
  const char* suffix = "";
  int length = 0;
};

extern const std::array<OpcodeEntry, 256> opcode_table;

inline int instruction_length(std::uint8_t op) {
  int n = opcode_table[op].length;
  return n < 1 ? 1 : n;
}
