/*
 * Pins down, column by column, the text that render_hex_dump makes from a 64 KB memory shadow.
 * Each case puts bytes into the fixture's shadow, renders a range whose two ends are both
 * included, and compares whole rows or single columns. Bytes a case does not fill are expected to
 * be zero and show as dots. The cases cover the row layout, short and unaligned rows, and the ends
 * of the address space, where 16-bit addresses could wrap.
 */
#include "core/inspect/hexdump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shadow_fixture.h"

namespace {

using HexDump = test_support::ShadowTest;
using test_support::lines_of;

TEST_F(HexDump, DefaultRangeOfAnEmptyShadowIsSixteenRowsOfZeros) {
  const std::string text = render_hex_dump(*shadow, 0x4000, 0x40FF);
  const std::vector<std::string> lines = lines_of(text);
  // This has to end the test on failure, because the loop below indexes sixteen lines.
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(text.back(), '\n');
  for (int r = 0; r < 16; ++r) {
    char addr[5];
    std::snprintf(addr, sizeof addr, "%04X", 0x4000 + 16 * r);
    EXPECT_EQ(lines[r],
              std::string(addr) + "  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  ........ ........");
  }
  EXPECT_EQ(lines[0].size(), HEX_DUMP_ROW_WIDTH);
}

TEST_F(HexDump, FullRowColumns) {
  for (unsigned i = 0; i < 16; ++i) (*shadow)[0x1230 + i] = static_cast<std::uint8_t>(0xA0 + i);
  // Replaces only the first eight bytes, so $A8 to $AF stay in the second half; they and $7F show
  // as dots.
  fill(0x1230, {'H', 'e', 'l', 'l', 'o', ' ', '~', 0x7F});
  const std::string row = render_hex_dump(*shadow, 0x1230, 0x123F);
  EXPECT_EQ(row, "1230  48 65 6C 6C 6F 20 7E 7F  A8 A9 AA AB AC AD AE AF  Hello ~. ........\n");
  // Byte i < 8 in columns 6 + 3i, byte i >= 8 in 31 + 3(i - 8); characters 56-63 and 65-72.
  EXPECT_EQ(row.substr(6 + 3 * 4, 2), "6F");
  EXPECT_EQ(row.substr(31 + 3 * 2, 2), "AA");
  EXPECT_EQ(row.substr(56, 8), "Hello ~.");
  EXPECT_EQ(row[64], ' ');
  EXPECT_EQ(row.substr(65, 8), "........");
}

// A short last row keeps the character column in column 56, as in full rows.
TEST_F(HexDump, ShortRowsKeepTheCharacterColumn) {
  for (unsigned i = 0; i < 16; ++i) (*shadow)[0x4000 + i] = static_cast<std::uint8_t>('A' + i);
  struct Case {
    unsigned bytes;
    const char* row;
  };
  // The gap after the eighth character is written as soon as there are eight bytes, so the 8-byte
  // row ends in a blank and the 7-byte row does not.
  const Case cases[] = {
      {1, "4000  41                                                A"},
      {3, "4000  41 42 43                                          ABC"},
      {7, "4000  41 42 43 44 45 46 47                              ABCDEFG"},
      {8, "4000  41 42 43 44 45 46 47 48                           ABCDEFGH "},
      {9, "4000  41 42 43 44 45 46 47 48  49                       ABCDEFGH I"},
      {15, "4000  41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F     ABCDEFGH IJKLMNO"},
      {16, "4000  41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  ABCDEFGH IJKLMNOP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(render_hex_dump(*shadow, 0x4000, static_cast<std::uint16_t>(0x4000 + c.bytes - 1)),
              std::string(c.row) + "\n");
  }
  for (unsigned n = 1; n <= 16; ++n) {
    const std::string row = render_hex_dump(*shadow, 0x4000, static_cast<std::uint16_t>(0x4000 + n - 1));
    EXPECT_EQ(row.substr(54, 3), "  A") << n;
  }
}

TEST_F(HexDump, LastRowOfALongerRangeIsShort) {
  const std::vector<std::string> lines = lines_of(render_hex_dump(*shadow, 0x4000, 0x4012));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "4010  00 00 00                                          ...");
}

// Rows are counted from the start address, not from a multiple of 16: $4005 to $4014 is 16 bytes
// and is not split at $4010.
TEST_F(HexDump, UnalignedStartIsOneRowOfSixteen) {
  for (unsigned i = 0; i < 16; ++i) (*shadow)[0x4005 + i] = static_cast<std::uint8_t>(0x30 + i);
  EXPECT_EQ(render_hex_dump(*shadow, 0x4005, 0x4014),
            "4005  30 31 32 33 34 35 36 37  38 39 3A 3B 3C 3D 3E 3F  01234567 89:;<=>?\n");
}

TEST_F(HexDump, SingleAddress) {
  fill(0x4000, {0x5A});
  EXPECT_EQ(render_hex_dump(*shadow, 0x4000, 0x4000),
            "4000  5A                                                Z\n");
}

// A reversed range is empty here, even $FFFF to $0000, which would be two bytes if addresses
// wrapped.
TEST_F(HexDump, EndBelowStartGivesNoRows) {
  EXPECT_EQ(render_hex_dump(*shadow, 0x4010, 0x400F), "");
  EXPECT_EQ(render_hex_dump(*shadow, 0xFFFF, 0x0000), "");
}

// Sixteen past $FFFA is $000A in 16 bits, so a row that ran on would show the letters placed at
// $0000.
TEST_F(HexDump, RangeEndingAtTopOfMemoryDoesNotWrap) {
  fill(0x0000, {'W', 'R', 'A', 'P'});
  fill(0xFFFA, {'t', 'o', 'p', 'e', 'n', 'd'});
  EXPECT_EQ(render_hex_dump(*shadow, 0xFFFA, 0xFFFF),
            "FFFA  74 6F 70 65 6E 64                                 topend\n");
  const std::vector<std::string> lines = lines_of(render_hex_dump(*shadow, 0xFFE0, 0xFFFF));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(0, 4), "FFF0");
  EXPECT_EQ(lines[1].substr(56), "........ ..topend");
}

TEST_F(HexDump, OnlyPrintableAsciiShowsAsItself) {
  for (unsigned i = 0; i < 256; ++i) (*shadow)[0x8000 + i] = static_cast<std::uint8_t>(i);
  const std::vector<std::string> lines = lines_of(render_hex_dump(*shadow, 0x8000, 0x80FF));
  ASSERT_EQ(lines.size(), 16u);
  for (unsigned i = 0; i < 256; ++i) {
    const std::string& row = lines[i / 16];
    const unsigned k = i % 16;
    // Characters start in column 56 and move one further right after the gap: byte $7F is in row 7
    // with k = 15, so column 56 + 15 + 1 = 72.
    const char shown = row[56 + k + (k >= 8 ? 1 : 0)];
    const char expected = i >= 32 && i <= 126 ? static_cast<char>(i) : '.';
    EXPECT_EQ(shown, expected) << "byte " << i;
  }
}

// 65536 / 16 gives 4096 rows of 73 characters and a newline, so the last row starts 74 from the
// end. $FFFF is also the largest 16-bit value: a 16-bit address that had to pass the end would
// never stop the loop.
TEST_F(HexDump, WholeAddressSpace) {
  const std::string text = render_hex_dump(*shadow, 0x0000, 0xFFFF);
  EXPECT_EQ(text.size(), 4096 * (HEX_DUMP_ROW_WIDTH + 1));
  EXPECT_EQ(text.substr(text.size() - 74, 5), "FFF0 ");
}

}  // namespace
