#include "core/monitor/answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shadow_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// md rows as the monitor prints them: address, blank, then "xx " per byte, the extra blank
// between the two halves of the aligned row.
constexpr const char* ROW4005 = "4005: 05 06 07  08 09 0A 0B 0C 0D 0E 0F\r\n";
constexpr const char* ROW4010 = "4010: 10 11 12 13 14 15 16 17  18 19 1A 1B 1C 1D 1E 1F\r\n";
constexpr const char* ROW4009 = "4009: A9 AA AB AC AD AE AF\r\n";

TEST(MdRange, ByteColumns) {
  struct Case {
    int k, n;
    std::size_t column;
  };
  const Case cases[] = {
      {0, 16, 6}, {7, 16, 27}, {8, 16, 31}, {15, 16, 52},  // aligned row: the gap after byte 7
      {0, 11, 6}, {2, 11, 12}, {3, 11, 16}, {10, 11, 37},  // from $4005: the gap after index 2
      {0, 9, 6},  {1, 9, 10},                              // from $4007: the gap after the first byte
      {0, 8, 6},  {7, 8, 27},  {0, 7, 6},   {6, 7, 24},   {0, 1, 6},  // no gap in 8 bytes or fewer
  };
  for (const Case& c : cases) EXPECT_EQ(md_row_column(c.k, c.n), c.column) << c.k << " of " << c.n;
}

TEST(MdRange, RowLengthsFollowTheSixteenAddressBlocks) {
  EXPECT_EQ(md_row_byte_count(0x4000), 16);
  EXPECT_EQ(md_row_byte_count(0x4005), 11);
  EXPECT_EQ(md_row_byte_count(0x4009), 7);
  EXPECT_EQ(md_row_byte_count(0x400F), 1);
  EXPECT_EQ(md_row_byte_count(0xFFF0), 16);
}

TEST(MdRange, ParseRows) {
  struct Case {
    const char* line;
    int n;
    Bytes bytes;
  };
  const Case cases[] = {
      {ROW4005, 11, {0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}},
      {ROW4010,
       16,
       {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F}},
      {ROW4009, 7, {0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}},
      {"4000: ff 00\n", 16, {0xFF, 0x00}},  // a row cut short holds only its bytes
      {"4000:", 16, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_md_row(c.line, c.n), c.bytes) << c.line;
}

class MdStore : public test_support::ShadowTest {
 protected:
  Bytes at(unsigned from, unsigned count) const {
    return Bytes(shadow->begin() + from, shadow->begin() + from + count);
  }
};

// The fetch of $4005-$4015: 11 bytes from the first row, then $4010-$4015 of the second.
TEST_F(MdStore, UnalignedRangeOverTwoRows) {
  shadow->fill(0xEE);
  EXPECT_EQ(store_md_row(ROW4005, 0x4005, 0x4015, *shadow), 11);
  EXPECT_EQ(store_md_row(ROW4010, 0x4010, 0x4015, *shadow), 6);
  EXPECT_EQ(at(0x4004, 18), (Bytes{0xEE, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                                   0x10, 0x11, 0x12, 0x13, 0x14, 0x15}));
  EXPECT_EQ((*shadow)[0x4016], 0xEE);
}

TEST_F(MdStore, StoresOnlyUpToTheEnd) {
  shadow->fill(0xEE);
  struct Case {
    const char* line;
    std::uint16_t next, end;
    int stored;
  };
  const Case cases[] = {
      {ROW4009, 0x4009, 0x40FF, 7}, {ROW4009, 0x4009, 0x400B, 3},  {ROW4009, 0x4009, 0x4009, 1},
      {ROW4009, 0x4009, 0x4008, 0}, {ROW4010, 0x4010, 0x401F, 16}, {"4000: 01 02\r\n", 0x4000, 0x400F, 2},
      {"", 0x4000, 0x400F, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(store_md_row(c.line, c.next, c.end, *shadow), c.stored) << c.line;
  EXPECT_EQ(at(0x4009, 7), (Bytes{0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}));
}

TEST_F(MdStore, TopOfMemory) {
  EXPECT_EQ(
      store_md_row("FFF0: 01 02 03 04 05 06 07 08  09 0A 0B 0C 0D 0E 0F 10\r\n", 0xFFF0, 0xFFFF, *shadow),
      16);
  EXPECT_EQ((*shadow)[0xFFFF], 0x10);
  EXPECT_EQ((*shadow)[0x0000], 0x00);
}

TEST(MdByte, LineFeedAndCarriageReturnForms) {
  struct Case {
    const char* line;
    std::optional<std::int32_t> whole;  // from column 6 on (autostart flag)
    std::optional<std::uint8_t> two;    // columns 6 and 7 only (clock divider, I/O register)
  };
  const Case cases[] = {
      {"FE7A: 01\r\n", 0x01, 0x01},
      {"F036: 3c\n", 0x3C, 0x3C},
      {"F036: 4A7\r\n", 0x4A7, 0x4A},  // the cut after column 7 drops what follows
      {"F036: 12 ", 0x12, 0x12},
      {"F036: X1\r\n", 0, 0},
      {"F036: 7", 7, 7},
      {"F036:\r\n", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(md_byte_value(c.line), c.whole) << c.line;
    EXPECT_EQ(md_byte_two_digits(c.line), c.two) << c.line;
  }
}

TEST(Rdump, RegisterLines) {
  struct Case {
    const char* line;
    std::optional<std::string> text;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"PC  = $4012\r\n", "$4012", 0x4012},
      {"SR  = $13\r\n", "$13", 0x13},
      {"SP  = $FEff\n", "$FEff", 0xFEFF},
      {"ACC = $7F (127) $00\r\n", "$7F (127) $00", 0x7F},  // everything up to the line end
      {"IR  = $91\rjunk\n", "$91", 0x91},
      {"SR  = $zz\r\n", "$zz", 0},
      {"X   = $", "$", 0},
      {"no marker here\r\n", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(register_text(c.line), c.text) << c.line;
    EXPECT_EQ(register_value(c.line), c.value) << c.line;
  }
}

TEST(Rdump, StatusRegisterFlags) {
  using Flags = std::array<std::string, 5>;
  struct Case {
    std::int32_t sr;
    Flags flags;  // I O N Z C
  };
  const Case cases[] = {
      {0x13, {"1", "0", "0", "1", "1"}}, {0xE0, {"0", "0", "0", "0", "0"}}, {0x1F, {"1", "1", "1", "1", "1"}},
      {0x08, {"0", "1", "0", "0", "0"}}, {0x04, {"0", "0", "1", "0", "0"}}, {0x00, {"0", "0", "0", "0", "0"}},
  };
  for (const Case& c : cases) {
    const std::array<const char*, 5> t = sr_flag_texts(c.sr);
    EXPECT_EQ((Flags{t[0], t[1], t[2], t[3], t[4]}), c.flags) << std::hex << c.sr;
  }
  std::string names;
  for (const SrFlag& f : SR_FLAGS) names += f.name;
  EXPECT_EQ(names, "IONZC");
}

TEST(Info, DataLines) {
  struct Case {
    InfoRule rule;
    const char* line;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {InfoRule::Version, "FPGA version: $12\r\n", "1.2"},
      {InfoRule::Version, "CPU $A3 and $FF\r\n", "A.3"},  // the first "$"
      {InfoRule::Version, "SPI flash: $1\r\n", std::nullopt},
      {InfoRule::Version, "no marker\r\n", std::nullopt},
      {InfoRule::MonitorVersion, "ROM monitor V1.3\r\n", "1.3"},
      {InfoRule::MonitorVersion, "Monitor V2.01 V9\r\n", "2.0"},
      {InfoRule::MonitorVersion, "monitor v1.3\r\n", std::nullopt},
      {InfoRule::MonitorVersion, "V1\r\n", std::nullopt},
      {InfoRule::ClockDivider, "CPU clock: $F036 = $00\r\n", "12.5 MHz"},  // the last "$"; $00 is $01
      {InfoRule::ClockDivider, "clock $63\r\n", "6.09 kHz"},
      {InfoRule::ClockDivider, "clock $90\n", "381 Hz"},
      {InfoRule::ClockDivider, "clock 90\r\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(info_field_text(c.rule, c.line), c.text) << c.line;
  EXPECT_EQ(info_clock_divider("a $F0 b $0d\r\n"), 0x0D);
  EXPECT_EQ(info_clock_divider("x $\r\n"), 0);
  EXPECT_EQ(INFO_LINE_RULES[3], InfoRule::ClockDivider);
  EXPECT_EQ(INFO_LINE_RULES[2], InfoRule::MonitorVersion);
}

// Whether the text a value is read from is the monitor's, or line noise the readers would turn
// into a value all the same.
TEST(Readable, ValuesTheAnswerHolds) {
  struct Case {
    const char* line;
    bool md_byte, md_row, reg;
  };
  const Case cases[] = {
      {"F036: 02\r\n", true, true, false},
      {"F036: a5\n", true, true, false},
      {"F036: \xB0\xB2\r\n", false, false, false},
      {"F036: 0\r\n", false, false, false},  // one digit: hex_to_int would make a byte of it
      {"F036:\r\n", false, true, false},
      {"PC  = $4000\r\n", false, false, true},
      {"ACC = $5A  \r\n", false, false, true},
      {"ACC = 5A\r\n", true, true, false},  // columns 6 and 7 hold digits, but no "$"
      {"ACC = $\r\n", false, false, false},
      {"PC  = $40\xB0" "00\r\n", false, false, false},
      {"PC  = $4000\xB0\r\n", false, false, false},
      {"SR  = $1G\r\n", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.line)));
    EXPECT_EQ(md_byte_readable(c.line), c.md_byte);
    EXPECT_EQ(md_row_readable(c.line, 0xF036, 0xF036), c.md_row);
    EXPECT_EQ(register_readable(c.line), c.reg);
  }
  // A row is read only as far as the range goes: noise past the end of the range stores nothing.
  const std::string row = "4000: 00 11 22 33 44 55 66 77  88 99 AA BB CC DD \xB0\xB0 FF\r\n";
  EXPECT_TRUE(md_row_readable(row, 0x4000, 0x400D));
  EXPECT_FALSE(md_row_readable(row, 0x4000, 0x400E));

  struct InfoCase {
    InfoRule rule;
    const char* line;
    bool readable;
  };
  const InfoCase info[] = {
      {InfoRule::Version, "FPGA version: $21\r\n", true},
      {InfoRule::Version, "FPGA version: $2\xB1\r\n", false},
      {InfoRule::Version, "FPGA version: 21\r\n", false},
      {InfoRule::MonitorVersion, "monitor version: V1.3\r\n", true},
      {InfoRule::MonitorVersion, "monitor version: V1\xAE" "3\r\n", false},
      {InfoRule::ClockDivider, "CPU clock divider: $01\r\n", true},
      {InfoRule::ClockDivider, "CPU clock divider: $\xB1\xB2\r\n", false},
  };
  for (const InfoCase& c : info) EXPECT_EQ(info_field_readable(c.rule, c.line), c.readable) << c.line;
}

}  // namespace
