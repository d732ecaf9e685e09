#include "core/inspect/opcode_table.h"

#include <string_view>

namespace {

// Operand forms: prefix, suffix and length.
struct Form {
  const char* prefix;
  const char* suffix;
  int length;
};
constexpr Form kNone{"", "", 1};
constexpr Form kByte{"$", "", 2};
constexpr Form kWord{"$", "", 3};
constexpr Form kAddr{"[", "]", 3};
constexpr Form kIndexed{"[", ",X]", 3};
constexpr Form kIndirect{"[[", "]]", 3};
constexpr Form kIndexedIndirect{"[[", ",X]]", 3};
constexpr Form kIndirectIndexed{"[[", "],X]", 3};

struct Def {
  std::uint8_t op;
  const char* mnemonic;
  Form form;
};

// clang-format off
constexpr Def kDefined[] = {
  {0x00, "NOP   ", kNone}, {0x01, "HALT  ", kNone}, {0x02, "JIR   ", kNone},
  {0x08, "SETIM ", kNone}, {0x09, "CLRIM ", kNone},
  {0x10, "ADD   ", kByte}, {0x11, "ADD   ", kAddr}, {0x12, "ADD   ", kIndexed},
  {0x18, "ADDC  ", kByte}, {0x19, "ADDC  ", kAddr}, {0x1A, "ADDC  ", kIndexed},
  {0x20, "SUB   ", kByte}, {0x21, "SUB   ", kAddr}, {0x22, "SUB   ", kIndexed},
  {0x28, "SUBC  ", kByte}, {0x29, "SUBC  ", kAddr}, {0x2A, "SUBC  ", kIndexed},
  {0x30, "AND   ", kByte}, {0x31, "AND   ", kAddr}, {0x32, "AND   ", kIndexed},
  {0x38, "OR    ", kByte}, {0x39, "OR    ", kAddr}, {0x3A, "OR    ", kIndexed},
  {0x40, "XOR   ", kByte}, {0x41, "XOR   ", kAddr}, {0x42, "XOR   ", kIndexed},
  {0x50, "BLDSP ", kWord}, {0x51, "BLDSP ", kAddr},
  {0x59, "BSTSP ", kAddr},
  {0x60, "CMPA  ", kByte}, {0x61, "CMPA  ", kAddr}, {0x62, "CMPA  ", kIndexed},
  {0x70, "SHL   ", kNone}, {0x71, "SHR   ", kNone}, {0x78, "ROLC  ", kNone}, {0x79, "RORC  ", kNone},
  {0x80, "INCA  ", kNone}, {0x81, "DECA  ", kNone}, {0x82, "INCX  ", kNone}, {0x83, "DECX  ", kNone},
  {0x90, "LDA   ", kByte}, {0x91, "LDA   ", kAddr}, {0x92, "LDA   ", kIndexed},
  {0x93, "LDA   ", kIndirect}, {0x94, "LDA   ", kIndexedIndirect}, {0x95, "LDA   ", kIndirectIndexed},
  {0x98, "VER   ", kNone},
  {0x99, "STA   ", kAddr}, {0x9A, "STA   ", kIndexed}, {0x9B, "STA   ", kIndirect},
  {0x9C, "STA   ", kIndexedIndirect}, {0x9D, "STA   ", kIndirectIndexed},
  {0xA0, "BLDX  ", kWord}, {0xA1, "BLDX  ", kAddr},
  {0xA9, "BSTX  ", kAddr},
  {0xB0, "POPA  ", kNone}, {0xB1, "POPSR ", kNone}, {0xB2, "PUSHA ", kNone}, {0xB3, "PUSHSR", kNone},
  {0xC1, "JMP   ", kAddr}, {0xC2, "JMP   ", kIndexed}, {0xC3, "JMP   ", kIndirect},
  {0xC4, "JMP   ", kIndexedIndirect}, {0xC5, "JMP   ", kIndirectIndexed},
  {0xC7, "RTI   ", kNone},
  {0xC9, "JSR   ", kAddr}, {0xCA, "JSR   ", kIndexed}, {0xCB, "JSR   ", kIndirect},
  {0xCC, "JSR   ", kIndexedIndirect}, {0xCD, "JSR   ", kIndirectIndexed},
  {0xCF, "RTS   ", kNone},
  {0xD1, "JZ    ", kAddr}, {0xD6, "JNZ   ", kAddr}, {0xD9, "JN    ", kAddr}, {0xDE, "JNN   ", kAddr},
  {0xE1, "JC    ", kAddr}, {0xE6, "JNC   ", kAddr}, {0xE9, "JO    ", kAddr}, {0xEE, "JNO   ", kAddr},
  {0xF0, "BLDIV ", kWord}, {0xF1, "BLDIV ", kAddr},
  {0xF9, "BSTIV ", kAddr},
};
// clang-format on

constexpr std::array<OpcodeEntry, 256> build() {
  std::array<OpcodeEntry, 256> t{};
  for (const Def& d : kDefined) t[d.op] = {d.mnemonic, d.form.prefix, d.form.suffix, d.form.length};
  return t;
}

static_assert(std::size(kDefined) == 82, "the CPU defines 82 opcodes");

}  // namespace

const std::array<OpcodeEntry, 256> opcode_table = build();
