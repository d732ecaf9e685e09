#include "monitor/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct ClockCase {
  int byte;
  std::uint32_t divisor;
  std::uint32_t hz;
  const char* text;
};

TEST(ClockDivider, WorkedExamples) {
  const ClockCase cases[] = {
      {0x00, 2, 12'500'000, "12.5 MHz"}, {0x01, 2, 12'500'000, "12.5 MHz"},  {0x02, 4, 6'250'000, "6.25 MHz"},
      {0x0D, 26, 961'538, "961 kHz"},    {0x40, 512, 48'828, "48.8 kHz"},    {0x63, 4'108, 6'085, "6.09 kHz"},
      {0x74, 8'208, 3'045, "3.05 kHz"},  {0x80, 16'384, 1'525, "1.52 kHz"},  {0x90, 65'536, 381, "381 Hz"},
      {0xFF, 8'389'088, 2, "2 Hz"},      {0x100, 2, 12'500'000, "12.5 MHz"}, {0x1FF, 8'389'088, 2, "2 Hz"},
  };
  for (const ClockCase& c : cases) {
    std::string text = "stale";
    EXPECT_EQ(clock_divisor(c.byte), c.divisor) << std::hex << c.byte;
    EXPECT_EQ(clock_divider_to_text(c.byte, text), c.hz) << std::hex << c.byte;
    EXPECT_EQ(text, c.text) << std::hex << c.byte;
  }
}

// The first and last text of every range: pins each row of the divisor table.
TEST(ClockDivider, FirstAndLastTextOfEveryRange) {
  const char* const expected[16][2] = {
      {"12.5 MHz", "833 kHz"},  {"781 kHz", "403 kHz"},   {"390 kHz", "265 kHz"},   {"195 kHz", "158 kHz"},
      {"48.8 kHz", "46.1 kHz"}, {"24.4 kHz", "23.1 kHz"}, {"6.10 kHz", "6.01 kHz"}, {"3.05 kHz", "3.03 kHz"},
      {"1.52 kHz", "1.51 kHz"}, {"381 Hz", "380 Hz"},     {"190 Hz", "190 Hz"},     {"95 Hz", "95 Hz"},
      {"23 Hz", "23 Hz"},       {"11 Hz", "11 Hz"},       {"5 Hz", "5 Hz"},         {"2 Hz", "2 Hz"},
  };
  for (int h = 0; h < 16; ++h) {
    std::string first, last;
    clock_divider_to_text(h << 4, first);
    clock_divider_to_text((h << 4) | 0x0F, last);
    EXPECT_EQ(first, expected[h][0]) << "range " << h;
    EXPECT_EQ(last, expected[h][1]) << "range " << h;
  }
}

// A double quotient would print 6.08 and 3.04 here; the board's texts come from floats.
TEST(ClockDivider, DigitsComeFromTheSinglePrecisionQuotient) {
  std::string text;
  clock_divider_to_text(0x63, text);
  EXPECT_EQ(text, "6.09 kHz");
  clock_divider_to_text(0x74, text);
  EXPECT_EQ(text, "3.05 kHz");
  clock_divider_to_text(0x80, text);
  EXPECT_EQ(text, "1.52 kHz");
}

TEST(ClockDivider, EveryByteGivesAShortTextWithOneSpaceAndAFallingFrequency) {
  std::uint32_t previous_hz = BASE_CLOCK_HZ;
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    std::string text;
    const std::uint32_t hz = clock_divider_to_text(byte, text);
    EXPECT_LE(text.size(), 8u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), ' '), 1) << text;
    const std::string unit = text.substr(text.find(' ') + 1);
    EXPECT_TRUE(unit == "Hz" || unit == "kHz" || unit == "MHz") << text;
    EXPECT_EQ(hz, BASE_CLOCK_HZ / clock_divisor(byte));
    EXPECT_LE(hz, previous_hz);
    if (byte > 1) {
      EXPECT_GT(clock_divisor(byte), clock_divisor(byte - 1));
    }
    previous_hz = hz;
  }
}

}  // namespace
