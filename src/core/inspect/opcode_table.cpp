/*
 * Builds the 256-entry opcode table at compile time from a compact list that holds just the
 * defined opcodes. Each list row pairs an opcode and mnemonic with a shared operand form, and
 * build() spreads those rows over an array indexed by the opcode byte. Slots without a row keep
 * the entry defaults, whose length 0 is what marks an opcode as undefined.
 */
#include "core/inspect/opcode_table.h"

#include <string_view>

namespace {

// Operand forms: prefix, suffix and length.
struct Form {
  const char* prefix;
  const char* suffix;
  // Counts the opcode byte too: 1 means no operand, 2 one operand byte, 3 two.
  int length;
};
constexpr Form FORM_NONE{"", "", 1};
constexpr Form FORM_BYTE{"$", "", 2};
constexpr Form FORM_WORD{"$", "", 3};
constexpr Form FORM_ADDR{"[", "]", 3};
constexpr Form FORM_INDEXED{"[", ",X]", 3};
constexpr Form FORM_INDIRECT{"[[", "]]", 3};
// This form and the next differ in where the X stands: inside the inner brackets for 0x94,
// \"[[nnnn,X]]\", and outside them for 0x95, \"[[nnnn],X]\".
constexpr Form FORM_INDEXED_INDIRECT{"[[", ",X]]", 3};
constexpr Form FORM_INDIRECT_INDEXED{"[[", "],X]", 3};

struct Def {
  std::uint8_t op;
  const char* mnemonic;
  Form form;
};

// clang-format off
constexpr Def DEFINED_OPCODES[] = {
  {0x00, "NOP   ", FORM_NONE}, {0x01, "HALT  ", FORM_NONE}, {0x02, "JIR   ", FORM_NONE},
  {0x08, "SETIM ", FORM_NONE}, {0x09, "CLRIM ", FORM_NONE},
  {0x10, "ADD   ", FORM_BYTE}, {0x11, "ADD   ", FORM_ADDR}, {0x12, "ADD   ", FORM_INDEXED},
  {0x18, "ADDC  ", FORM_BYTE}, {0x19, "ADDC  ", FORM_ADDR}, {0x1A, "ADDC  ", FORM_INDEXED},
  {0x20, "SUB   ", FORM_BYTE}, {0x21, "SUB   ", FORM_ADDR}, {0x22, "SUB   ", FORM_INDEXED},
  {0x28, "SUBC  ", FORM_BYTE}, {0x29, "SUBC  ", FORM_ADDR}, {0x2A, "SUBC  ", FORM_INDEXED},
  {0x30, "AND   ", FORM_BYTE}, {0x31, "AND   ", FORM_ADDR}, {0x32, "AND   ", FORM_INDEXED},
  {0x38, "OR    ", FORM_BYTE}, {0x39, "OR    ", FORM_ADDR}, {0x3A, "OR    ", FORM_INDEXED},
  {0x40, "XOR   ", FORM_BYTE}, {0x41, "XOR   ", FORM_ADDR}, {0x42, "XOR   ", FORM_INDEXED},
  {0x50, "BLDSP ", FORM_WORD}, {0x51, "BLDSP ", FORM_ADDR},
  {0x59, "BSTSP ", FORM_ADDR},
  {0x60, "CMPA  ", FORM_BYTE}, {0x61, "CMPA  ", FORM_ADDR}, {0x62, "CMPA  ", FORM_INDEXED},
  {0x70, "SHL   ", FORM_NONE}, {0x71, "SHR   ", FORM_NONE}, {0x78, "ROLC  ", FORM_NONE}, {0x79, "RORC  ", FORM_NONE},
  {0x80, "INCA  ", FORM_NONE}, {0x81, "DECA  ", FORM_NONE}, {0x82, "INCX  ", FORM_NONE}, {0x83, "DECX  ", FORM_NONE},
  {0x90, "LDA   ", FORM_BYTE}, {0x91, "LDA   ", FORM_ADDR}, {0x92, "LDA   ", FORM_INDEXED},
  {0x93, "LDA   ", FORM_INDIRECT}, {0x94, "LDA   ", FORM_INDEXED_INDIRECT}, {0x95, "LDA   ", FORM_INDIRECT_INDEXED},
  {0x98, "VER   ", FORM_NONE},
  {0x99, "STA   ", FORM_ADDR}, {0x9A, "STA   ", FORM_INDEXED}, {0x9B, "STA   ", FORM_INDIRECT},
  {0x9C, "STA   ", FORM_INDEXED_INDIRECT}, {0x9D, "STA   ", FORM_INDIRECT_INDEXED},
  {0xA0, "BLDX  ", FORM_WORD}, {0xA1, "BLDX  ", FORM_ADDR},
  {0xA9, "BSTX  ", FORM_ADDR},
  {0xB0, "POPA  ", FORM_NONE}, {0xB1, "POPSR ", FORM_NONE}, {0xB2, "PUSHA ", FORM_NONE}, {0xB3, "PUSHSR", FORM_NONE},
  {0xC1, "JMP   ", FORM_ADDR}, {0xC2, "JMP   ", FORM_INDEXED}, {0xC3, "JMP   ", FORM_INDIRECT},
  {0xC4, "JMP   ", FORM_INDEXED_INDIRECT}, {0xC5, "JMP   ", FORM_INDIRECT_INDEXED},
  {0xC7, "RTI   ", FORM_NONE},
  {0xC9, "JSR   ", FORM_ADDR}, {0xCA, "JSR   ", FORM_INDEXED}, {0xCB, "JSR   ", FORM_INDIRECT},
  {0xCC, "JSR   ", FORM_INDEXED_INDIRECT}, {0xCD, "JSR   ", FORM_INDIRECT_INDEXED},
  {0xCF, "RTS   ", FORM_NONE},
  {0xD1, "JZ    ", FORM_ADDR}, {0xD6, "JNZ   ", FORM_ADDR}, {0xD9, "JN    ", FORM_ADDR}, {0xDE, "JNN   ", FORM_ADDR},
  {0xE1, "JC    ", FORM_ADDR}, {0xE6, "JNC   ", FORM_ADDR}, {0xE9, "JO    ", FORM_ADDR}, {0xEE, "JNO   ", FORM_ADDR},
  {0xF0, "BLDIV ", FORM_WORD}, {0xF1, "BLDIV ", FORM_ADDR},
  {0xF9, "BSTIV ", FORM_ADDR},
};
// clang-format on

constexpr std::array<OpcodeEntry, 256> build() {
  // The braces apply the member defaults, so undefined entries hold empty strings rather than null
  // pointers and can be printed as they are.
  std::array<OpcodeEntry, 256> t{};
  // The opcode is the index, so the order of the list does not matter. Each opcode must stand
  // there once, because a later row would silently replace an earlier one.
  for (const Def& d : DEFINED_OPCODES) t[d.op] = {d.mnemonic, d.form.prefix, d.form.suffix, d.form.length};
  return t;
}

// Counts rows, not distinct opcodes: a lost or extra row stops the build, a repeated opcode in
// place of another does not.
static_assert(std::size(DEFINED_OPCODES) == 82, "the CPU defines 82 opcodes");

}  // namespace

// The extern declaration in the header gives this const array external linkage; without it the
// array would be local to this source.
const std::array<OpcodeEntry, 256> opcode_table = build();
