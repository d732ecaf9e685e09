/*
 * Counts the defined entries of the opcode table and bounds their sizes, then compares ten sample
 * rows field by field. A length of 0 marks an opcode as undefined, so the count skips it.
 */
#include "core/inspect/opcode_table.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(OpcodeTable, DefinesEightyTwoOpcodesWithSixCharacterMnemonics) {
  int defined = 0;
  for (const OpcodeEntry& e : opcode_table) {
    if (e.length == 0) continue;
    ++defined;
    EXPECT_EQ(std::strlen(e.mnemonic), 6u) << e.mnemonic;
    EXPECT_GE(e.length, 1);
    EXPECT_LE(e.length, 3);
  }
  EXPECT_EQ(defined, 82);
}

TEST(OpcodeTable, FormsOfSampleOpcodes) {
  struct Case {
    int op;
    const char* mnemonic;
    const char* prefix;
    const char* suffix;
    int length;
  };
  const Case cases[] = {
      {0x00, "NOP   ", "", "", 1},       {0x10, "ADD   ", "$", "", 2},      {0x50, "BLDSP ", "$", "", 3},
      {0x91, "LDA   ", "[", "]", 3},     {0x92, "LDA   ", "[", ",X]", 3},   {0x93, "LDA   ", "[[", "]]", 3},
      {0x94, "LDA   ", "[[", ",X]]", 3}, {0x95, "LDA   ", "[[", "],X]", 3}, {0xB3, "PUSHSR", "", "", 1},
      {0xF9, "BSTIV ", "[", "]", 3},
  };
  for (const Case& c : cases) {
    const OpcodeEntry& e = opcode_table[c.op];
    EXPECT_STREQ(e.mnemonic, c.mnemonic) << c.op;
    EXPECT_STREQ(e.prefix, c.prefix) << c.op;
    EXPECT_STREQ(e.suffix, c.suffix) << c.op;
    EXPECT_EQ(e.length, c.length) << c.op;
  }
  EXPECT_EQ(opcode_table[0x03].length, 0);
  // The table holds 0 for undefined 0x03 but the function answers 1, so stepping through memory by
  // its result still moves on.
  EXPECT_EQ(instruction_length(0x03), 1);
}
