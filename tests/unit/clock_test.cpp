/*
 * Checks how a clock divider byte becomes a divisor, a frequency in whole hertz and a short text.
 * The expected chain runs from the byte to its divisor, then to BASE_CLOCK_HZ divided by it with
 * the remainder dropped, then to that number printed with a unit. Hand-picked bytes fix the
 * arithmetic, the range ends and a full table fix the texts, and a last sweep checks properties
 * that must hold for bytes 0 to 255. The tests share no state, so each can run alone.
 */
#include "core/monitor/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct ClockCase {
  // Wider than a byte on purpose: the cases 0x100 and 0x1FF must give the same results as 0x00 and
  // 0xFF, so only the low eight bits may count.
  int byte;
  std::uint32_t divisor;
  std::uint32_t hz;
  const char* text;
};

// Byte $0D has divisor 26, and 25,000,000 / 26 = 961,538.46 is cut to 961538 Hz. Its text drops
// the fraction as well, giving 961 kHz and not 962, while 48,828 Hz keeps one decimal as 48.8 kHz.
TEST(ClockDivider, WorkedExamples) {
  const ClockCase cases[] = {
      {0x00, 2, 12'500'000, "12.5 MHz"}, {0x01, 2, 12'500'000, "12.5 MHz"},  {0x02, 4, 6'250'000, "6.25 MHz"},
      {0x0D, 26, 961'538, "961 kHz"},    {0x40, 512, 48'828, "48.8 kHz"},    {0x63, 4'108, 6'085, "6.09 kHz"},
      {0x74, 8'208, 3'045, "3.05 kHz"},  {0x80, 16'384, 1'525, "1.52 kHz"},  {0x90, 65'536, 381, "381 Hz"},
      {0xFF, 8'389'088, 2, "2 Hz"},      {0x100, 2, 12'500'000, "12.5 MHz"}, {0x1FF, 8'389'088, 2, "2 Hz"},
  };
  for (const ClockCase& c : cases) {
    // Filled beforehand so that a call that appends to the string, or leaves it alone, fails the
    // text comparison.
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
  // The high nibble selects the range and the low nibble the place within it: for h = 6 the two
  // bytes are $60 and $6F, expected as 6.10 kHz and 6.01 kHz.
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
  // 25,000,000 / 4108 gives 6085 Hz. The float nearest to 6.085 lies just above it, so two
  // decimals round up to 6.09.
  clock_divider_to_text(0x63, text);
  EXPECT_EQ(text, "6.09 kHz");
  clock_divider_to_text(0x74, text);
  EXPECT_EQ(text, "3.05 kHz");
  // Here the nearest float to 1.525 lies just below it and rounds down. Cutting to whole hertz
  // first matters too: the uncut 1525.88 Hz would print as 1.53 kHz.
  clock_divider_to_text(0x80, text);
  EXPECT_EQ(text, "1.52 kHz");
}

// The text of every byte, row by row of the high nibble. Computed apart from this code, from the
// exact quotient rounded to the nearest single-precision value; $04 is the one exact tie
// (3.125 MHz) and prints as the C library rounds it.
TEST(ClockDivider, TextOfEveryByte) {
  const char* const texts[16][16] = {
      {"12.5 MHz", "12.5 MHz", "6.25 MHz", "4.17 MHz", "3.12 MHz", "2.50 MHz", "2.08 MHz", "1.79 MHz",
       "1.56 MHz", "1.39 MHz", "1.25 MHz", "1.14 MHz", "1.04 MHz", "961 kHz", "892 kHz", "833 kHz"},
      {"781 kHz", "735 kHz", "694 kHz", "657 kHz", "625 kHz", "595 kHz", "568 kHz", "543 kHz", "520 kHz",
       "500 kHz", "480 kHz", "462 kHz", "446 kHz", "431 kHz", "416 kHz", "403 kHz"},
      {"390 kHz", "378 kHz", "367 kHz", "357 kHz", "347 kHz", "337 kHz", "328 kHz", "320 kHz", "312 kHz",
       "304 kHz", "297 kHz", "290 kHz", "284 kHz", "277 kHz", "271 kHz", "265 kHz"},
      {"195 kHz", "192 kHz", "189 kHz", "186 kHz", "183 kHz", "181 kHz", "178 kHz", "176 kHz", "173 kHz",
       "171 kHz", "168 kHz", "166 kHz", "164 kHz", "162 kHz", "160 kHz", "158 kHz"},
      {"48.8 kHz", "48.6 kHz", "48.4 kHz", "48.3 kHz", "48.1 kHz", "47.9 kHz", "47.7 kHz", "47.5 kHz",
       "47.3 kHz", "47.2 kHz", "47.0 kHz", "46.8 kHz", "46.6 kHz", "46.5 kHz", "46.3 kHz", "46.1 kHz"},
      {"24.4 kHz", "24.3 kHz", "24.2 kHz", "24.1 kHz", "24.0 kHz", "23.9 kHz", "23.9 kHz", "23.8 kHz",
       "23.7 kHz", "23.6 kHz", "23.5 kHz", "23.4 kHz", "23.3 kHz", "23.2 kHz", "23.1 kHz", "23.1 kHz"},
      {"6.10 kHz", "6.10 kHz", "6.09 kHz", "6.09 kHz", "6.08 kHz", "6.07 kHz", "6.07 kHz", "6.06 kHz",
       "6.06 kHz", "6.05 kHz", "6.04 kHz", "6.04 kHz", "6.03 kHz", "6.03 kHz", "6.02 kHz", "6.01 kHz"},
      {"3.05 kHz", "3.05 kHz", "3.05 kHz", "3.05 kHz", "3.05 kHz", "3.04 kHz", "3.04 kHz", "3.04 kHz",
       "3.04 kHz", "3.04 kHz", "3.04 kHz", "3.04 kHz", "3.03 kHz", "3.03 kHz", "3.03 kHz", "3.03 kHz"},
      {"1.52 kHz", "1.52 kHz", "1.52 kHz", "1.52 kHz", "1.52 kHz", "1.52 kHz", "1.52 kHz", "1.52 kHz",
       "1.52 kHz", "1.52 kHz", "1.52 kHz", "1.52 kHz", "1.52 kHz", "1.52 kHz", "1.51 kHz", "1.51 kHz"},
      {"381 Hz", "381 Hz", "381 Hz", "381 Hz", "381 Hz", "381 Hz", "381 Hz", "381 Hz", "381 Hz", "381 Hz",
       "381 Hz", "380 Hz", "380 Hz", "380 Hz", "380 Hz", "380 Hz"},
      {"190 Hz", "190 Hz", "190 Hz", "190 Hz", "190 Hz", "190 Hz", "190 Hz", "190 Hz", "190 Hz", "190 Hz",
       "190 Hz", "190 Hz", "190 Hz", "190 Hz", "190 Hz", "190 Hz"},
      {"95 Hz", "95 Hz", "95 Hz", "95 Hz", "95 Hz", "95 Hz", "95 Hz", "95 Hz", "95 Hz", "95 Hz", "95 Hz",
       "95 Hz", "95 Hz", "95 Hz", "95 Hz", "95 Hz"},
      {"23 Hz", "23 Hz", "23 Hz", "23 Hz", "23 Hz", "23 Hz", "23 Hz", "23 Hz", "23 Hz", "23 Hz", "23 Hz",
       "23 Hz", "23 Hz", "23 Hz", "23 Hz", "23 Hz"},
      {"11 Hz", "11 Hz", "11 Hz", "11 Hz", "11 Hz", "11 Hz", "11 Hz", "11 Hz", "11 Hz", "11 Hz", "11 Hz",
       "11 Hz", "11 Hz", "11 Hz", "11 Hz", "11 Hz"},
      {"5 Hz", "5 Hz", "5 Hz", "5 Hz", "5 Hz", "5 Hz", "5 Hz", "5 Hz", "5 Hz", "5 Hz", "5 Hz", "5 Hz", "5 Hz",
       "5 Hz", "5 Hz", "5 Hz"},
      {"2 Hz", "2 Hz", "2 Hz", "2 Hz", "2 Hz", "2 Hz", "2 Hz", "2 Hz", "2 Hz", "2 Hz", "2 Hz", "2 Hz", "2 Hz",
       "2 Hz", "2 Hz", "2 Hz"},
  };
  for (int byte = 0; byte < 256; ++byte) {
    std::string text;
    clock_divider_to_text(byte, text);
    // Row and column are the two nibbles, so $63 is compared with texts[6][3], 6.09 kHz.
    EXPECT_EQ(text, texts[byte >> 4][byte & 0x0F]) << std::hex << byte;
  }
}

TEST(ClockDivider, EveryByteGivesAShortTextWithOneSpaceAndAFallingFrequency) {
  // Starts above every possible result, since the smallest divisor is 2, so the comparison for
  // byte 0 passes without a special case.
  std::uint32_t previous_hz = BASE_CLOCK_HZ;
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    std::string text;
    const std::uint32_t hz = clock_divider_to_text(byte, text);
    EXPECT_LE(text.size(), 8u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), ' '), 1) << text;
    // Without a space, find gives npos and adding 1 wraps to 0. The unit is then the whole text,
    // which fails the check below instead of making substr throw.
    const std::string unit = text.substr(text.find(' ') + 1);
    EXPECT_TRUE(unit == "Hz" || unit == "kHz" || unit == "MHz") << text;
    EXPECT_EQ(hz, BASE_CLOCK_HZ / clock_divisor(byte));
    // Equality is allowed because whole hertz repeat: bytes $00 and $01 share a divisor, and $F0
    // to $FF all come to 2 Hz.
    EXPECT_LE(hz, previous_hz);
    // Bytes 0 and 1 both divide by 2, so the strict rise starts at byte 2 with divisor 4. From
    // there the divisor must grow even where the cut frequency stays the same, which catches a
    // wrong step the texts cannot show.
    if (byte > 1) {
      EXPECT_GT(clock_divisor(byte), clock_divisor(byte - 1));
    }
    previous_hz = hz;
  }
}

}  // namespace
