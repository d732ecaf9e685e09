/*
 * Puts short byte sequences into the fixture's shadow memory and compares the disassembler's text
 * with exact strings, trailing padding included. render_disassembly turns a start and an end
 * address into newline-terminated lines of address, opcode byte, mnemonic padded to six columns
 * and operand; disassemble_at handles one instruction and returns the address after it. For the
 * full opcode check, FORMS and MATRIX are expanded into an expected line and a next address for
 * all 256 opcode values. The remaining tests pin down the edges: what the end address bounds, and
 * what happens at $FFFF.
 */
#include "core/inspect/disasm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shadow_fixture.h"

namespace {

using Disassembly = test_support::ShadowTest;
using test_support::lines_of;

// Both ends of the range are inclusive, so $4000 to $40FF gives 256 one-byte instructions.
// Unwritten shadow reads as 00, which is NOP.
TEST_F(Disassembly, DefaultRangeOfAnEmptyShadowIsAllNops) {
  const std::string text = render_disassembly(*shadow, 0x4000, 0x40FF);
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 256u);
  EXPECT_EQ(text.back(), '\n');
  for (unsigned i = 0; i < 256; ++i) {
    char addr[5];
    std::snprintf(addr, sizeof addr, "%04X", 0x4000 + i);
    EXPECT_EQ(lines[i], std::string(addr) + " (00) NOP    ");
  }
}

TEST_F(Disassembly, ListingOfAShortProgram) {
  // Operands are stored high byte first: 91 40 00 reads as LDA [4000]. The undefined 03 takes one
  // byte, so decoding resumes at $4004. The lengths 3, 1, 2, 1, 3 and 3 use up the 13 bytes
  // exactly, ending at $400C.
  fill(0x4000, {0x91, 0x40, 0x00, 0x03, 0x10, 0x7F, 0xB3, 0x9D, 0xF0, 0x12, 0xC9, 0x40, 0x20});
  EXPECT_EQ(render_disassembly(*shadow, 0x4000, 0x400C),
            "4000 (91) LDA    [4000]\n"
            "4003 (03) .BYTE 03\n"
            "4004 (10) ADD    $7F\n"
            "4006 (B3) PUSHSR \n"
            "4007 (9D) STA    [[F012],X]\n"
            "400A (C9) JSR    [4020]\n");
}

// The instruction matrix of the board's CPU: per mnemonic, its opcode in each operand form
// (-1: no such instruction). Every cell not listed is undefined.
struct Row {
  const char* mnemonic;
  // The index is the operand form: op[f] is printed with FORMS[f], so both tables must keep the
  // same column order.
  int op[8];
};
struct Form {
  const char* prefix;
  const char* suffix;
  // Number of operand bytes after the opcode, not of hex digits.
  int operands;
};
constexpr Form FORMS[8] = {{"", "", 0},     {"$", "", 1},    {"$", "", 2},      {"[", "]", 2},
                            {"[", ",X]", 2}, {"[[", "]]", 2}, {"[[", ",X]]", 2}, {"[[", "],X]", 2}};
// clang-format off
constexpr Row MATRIX[] = {
  {"NOP", {0x00, -1, -1, -1, -1, -1, -1, -1}},    {"HALT", {0x01, -1, -1, -1, -1, -1, -1, -1}},
  {"JIR", {0x02, -1, -1, -1, -1, -1, -1, -1}},    {"SETIM", {0x08, -1, -1, -1, -1, -1, -1, -1}},
  {"CLRIM", {0x09, -1, -1, -1, -1, -1, -1, -1}},  {"ADD", {-1, 0x10, -1, 0x11, 0x12, -1, -1, -1}},
  {"ADDC", {-1, 0x18, -1, 0x19, 0x1A, -1, -1, -1}}, {"SUB", {-1, 0x20, -1, 0x21, 0x22, -1, -1, -1}},
  {"SUBC", {-1, 0x28, -1, 0x29, 0x2A, -1, -1, -1}}, {"AND", {-1, 0x30, -1, 0x31, 0x32, -1, -1, -1}},
  {"OR", {-1, 0x38, -1, 0x39, 0x3A, -1, -1, -1}},   {"XOR", {-1, 0x40, -1, 0x41, 0x42, -1, -1, -1}},
  {"BLDSP", {-1, -1, 0x50, 0x51, -1, -1, -1, -1}},  {"BSTSP", {-1, -1, -1, 0x59, -1, -1, -1, -1}},
  {"CMPA", {-1, 0x60, -1, 0x61, 0x62, -1, -1, -1}}, {"SHL", {0x70, -1, -1, -1, -1, -1, -1, -1}},
  {"SHR", {0x71, -1, -1, -1, -1, -1, -1, -1}},    {"ROLC", {0x78, -1, -1, -1, -1, -1, -1, -1}},
  {"RORC", {0x79, -1, -1, -1, -1, -1, -1, -1}},   {"INCA", {0x80, -1, -1, -1, -1, -1, -1, -1}},
  {"DECA", {0x81, -1, -1, -1, -1, -1, -1, -1}},   {"INCX", {0x82, -1, -1, -1, -1, -1, -1, -1}},
  {"DECX", {0x83, -1, -1, -1, -1, -1, -1, -1}},   {"LDA", {-1, 0x90, -1, 0x91, 0x92, 0x93, 0x94, 0x95}},
  {"VER", {0x98, -1, -1, -1, -1, -1, -1, -1}},    {"STA", {-1, -1, -1, 0x99, 0x9A, 0x9B, 0x9C, 0x9D}},
  {"BLDX", {-1, -1, 0xA0, 0xA1, -1, -1, -1, -1}},   {"BSTX", {-1, -1, -1, 0xA9, -1, -1, -1, -1}},
  {"POPA", {0xB0, -1, -1, -1, -1, -1, -1, -1}},   {"POPSR", {0xB1, -1, -1, -1, -1, -1, -1, -1}},
  {"PUSHA", {0xB2, -1, -1, -1, -1, -1, -1, -1}},  {"PUSHSR", {0xB3, -1, -1, -1, -1, -1, -1, -1}},
  {"JMP", {-1, -1, -1, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5}}, {"RTI", {0xC7, -1, -1, -1, -1, -1, -1, -1}},
  {"JSR", {-1, -1, -1, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD}}, {"RTS", {0xCF, -1, -1, -1, -1, -1, -1, -1}},
  {"JZ", {-1, -1, -1, 0xD1, -1, -1, -1, -1}},     {"JNZ", {-1, -1, -1, 0xD6, -1, -1, -1, -1}},
  {"JN", {-1, -1, -1, 0xD9, -1, -1, -1, -1}},     {"JNN", {-1, -1, -1, 0xDE, -1, -1, -1, -1}},
  {"JC", {-1, -1, -1, 0xE1, -1, -1, -1, -1}},     {"JNC", {-1, -1, -1, 0xE6, -1, -1, -1, -1}},
  {"JO", {-1, -1, -1, 0xE9, -1, -1, -1, -1}},     {"JNO", {-1, -1, -1, 0xEE, -1, -1, -1, -1}},
  {"BLDIV", {-1, -1, 0xF0, 0xF1, -1, -1, -1, -1}},  {"BSTIV", {-1, -1, -1, 0xF9, -1, -1, -1, -1}},
};
// clang-format on

// Each opcode at $2000 followed by the bytes AB CD: the line shows its form, and the
// listing goes on after the instruction's last operand byte.
TEST_F(Disassembly, EveryOpcodeInItsForm) {
  // Starts with every opcode as an undefined one-byte line; the matrix then overwrites the defined
  // ones.
  std::string expected[256];
  for (int op = 0; op < 256; ++op) {
    char line[32];
    std::snprintf(line, sizeof line, "2000 (%02X) .BYTE %02X", op, op);
    expected[op] = line;
  }
  int next[256];
  for (int& n : next) n = 0x2001;
  int defined = 0;
  for (const Row& r : MATRIX) {
    for (int f = 0; f < 8; ++f) {
      const int op = r.op[f];
      if (op < 0) continue;
      ++defined;
      char line[48];
      // For example, 0x12 sits in column 4 of ADD, giving "2000 (12) ADD    [ABCD,X]" and next
      // address 0x2003; 0x10 in column 1 gives "$AB" and 0x2002.
      std::snprintf(line, sizeof line, "2000 (%02X) %-6s %s%s%s", op, r.mnemonic, FORMS[f].prefix,
                    FORMS[f].operands == 0 ? "" : (FORMS[f].operands == 1 ? "AB" : "ABCD"),
                    FORMS[f].suffix);
      expected[op] = line;
      next[op] = 0x2001 + FORMS[f].operands;
    }
  }
  ASSERT_EQ(defined, 82);
  int undefined = 0;
  for (int op = 0; op < 256; ++op) {
    SCOPED_TRACE(op);
    fill(0x2000, {static_cast<std::uint8_t>(op), 0xAB, 0xCD, 0x01});
    // Start and end are equal, so even a three-byte instruction must give a single line.
    const std::vector<std::string> lines = lines_of(render_disassembly(*shadow, 0x2000, 0x2000));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], expected[op]);
    std::string out;
    EXPECT_EQ(disassemble_at(*shadow, 0x2000, out), static_cast<unsigned>(next[op]));
    if (next[op] == 0x2001 && lines[0].find(".BYTE") != std::string::npos) ++undefined;
  }
  // 256 less the 82 table cells. This also catches an opcode entered in two cells: only 81 would
  // be distinct, leaving 175 undefined.
  EXPECT_EQ(undefined, 174);
}

// The end address limits where an instruction may start, not where its bytes stop: BLDSP at $4011
// still shows its operand from $4012 and $4013, while the 00 at $4014 is not listed.
TEST_F(Disassembly, InstructionStartingAtTheEndIsPrintedWhole) {
  fill(0x4010, {0x00, 0x50, 0x12, 0x34, 0x00});
  EXPECT_EQ(render_disassembly(*shadow, 0x4010, 0x4011),
            "4010 (00) NOP    \n"
            "4011 (50) BLDSP  $1234\n");
}

TEST_F(Disassembly, EndBelowStartGivesExactlyOneLine) {
  fill(0x4000, {0x91, 0x12, 0x34});
  EXPECT_EQ(render_disassembly(*shadow, 0x4000, 0x3FFF), "4000 (91) LDA    [1234]\n");
  // The address after $FFFF must not wrap: $0000 would be within the end again and add a second
  // line.
  EXPECT_EQ(render_disassembly(*shadow, 0xFFFF, 0x0000), "FFFF (00) NOP    \n");
}

// Decoding has no notion of earlier boundaries. From $4000 these bytes would be LDA [1005]; from
// $4001 the 10 becomes an opcode with 05 as its operand.
TEST_F(Disassembly, StartInsideAnInstructionDecodesFromThere) {
  fill(0x4000, {0x91, 0x10, 0x05, 0x00});
  EXPECT_EQ(render_disassembly(*shadow, 0x4001, 0x4003),
            "4001 (10) ADD    $05\n"
            "4003 (00) NOP    \n");
}

// Operands past $FFFF are outside memory: shown as "??", never read, and the listing ends.
TEST_F(Disassembly, OperandsPastTopOfMemory) {
  fill(0x0000, {0x77, 0x88});
  struct Case {
    std::uint16_t start;
    std::initializer_list<std::uint8_t> bytes;
    const char* text;
  };
  const Case cases[] = {
      {0xFFFD, {0x91, 0xAA, 0xBB}, "FFFD (91) LDA    [AABB]\n"},
      {0xFFFE, {0x91, 0xAA}, "FFFE (91) LDA    [AA??]\n"},
      {0xFFFF, {0x50}, "FFFF (50) BLDSP  $????\n"},
      {0xFFFF, {0x10}, "FFFF (10) ADD    $??\n"},
      {0xFFFF, {0x00}, "FFFF (00) NOP    \n"},
  };
  for (const Case& c : cases) {
    fill(c.start, c.bytes);
    EXPECT_EQ(render_disassembly(*shadow, c.start, 0xFFFF), c.text);
  }
}

// An address counter of only 16 bits would go from $FFFF back to $0000 and never pass the end, so
// this listing would not finish.
TEST_F(Disassembly, WholeAddressSpace) {
  const std::vector<std::string> lines = lines_of(render_disassembly(*shadow, 0x0000, 0xFFFF));
  ASSERT_EQ(lines.size(), 65536u);
  EXPECT_EQ(lines.back(), "FFFF (00) NOP    ");
}

}  // namespace
