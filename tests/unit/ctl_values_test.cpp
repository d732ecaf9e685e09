// trelliq-ctl's typed values and its progress line: pure functions, tables of cases.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/load_command.h"
#include "cli/term_frontend.h"
#include "cli/values.h"

namespace {

// Each text goes through both parsers, so a row shows where their ranges part: "100" is a good
// address but no byte, while "$a5" is both.
TEST(CtlValues, AddressesAndBytes) {
  struct Case {
    const char* text;
    // An empty optional means the text is refused, which keeps a refusal apart from a real zero:
    // "0" must give 0, and "" must give nothing.
    std::optional<std::uint16_t> address;
    std::optional<std::uint8_t> byte;
  };
  const Case cases[] = {
      {"4000", 0x4000, std::nullopt},
      {"$4000", 0x4000, std::nullopt},
      {"0x4000", 0x4000, std::nullopt},
      {"0XfE7a", 0xFE7A, std::nullopt},
      {"ffff", 0xFFFF, std::nullopt},
      {"0", 0, 0},
      {"$a5", 0xA5, 0xA5},
      {"0x7", 7, 7},
      {"10000", std::nullopt, std::nullopt},  // five digits: past the address space
      {"", std::nullopt, std::nullopt},
      {"$", std::nullopt, std::nullopt},
      {"0x", std::nullopt, std::nullopt},
      {"40 00", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt},
      {"4g", std::nullopt, std::nullopt},
      {"$$40", std::nullopt, std::nullopt},
      {"100", 0x100, std::nullopt},
  };
  for (const Case& c : cases) {
    // All rows share the same two expectations, so the trace is what names the failing text.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_address(c.text), c.address);
    EXPECT_EQ(parse_byte(c.text), c.byte);
  }
}

TEST(CtlValues, ClockSettings) {
  struct Case {
    const char* text;
    int divider;  // -1: refused
    // True when the text gave a frequency, false when it gave the divider byte itself. Refused
    // rows never get as far as this check.
    bool frequency;
  };
  const Case cases[] = {
      {"02", 0x02, false},      {"$80", 0x80, false},     {"ff", 0xFF, false},     {"6.25MHz", 0x02, true},
      {"6.25 MHz", 0x02, true}, {"48.8kHz", 0x40, true},  {"48.8KHZ", 0x40, true}, {"12.5MHz", 0x00, true},
      {"3Hz", 0xF0, true},      {"381.47hz", 0x90, true}, {"13MHz", -1, false},  // faster than the board runs
      {"1Hz", -1, false},                                                        // slower
      {"fast", -1, false},      {"MHz", -1, false},       {"6,25MHz", -1, false},  {"-5kHz", -1, false},
      {"100", -1, false},  // three hex digits: no byte, and no unit
      {"nanHz", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = parse_clock_setting(c.text);
    if (c.divider < 0) {
      // ASSERT leaves the test on failure, so the std::get below can't throw on the wrong
      // alternative. The rows after it are then not run.
      ASSERT_TRUE(std::holds_alternative<std::string>(r));
      EXPECT_NE(std::get<std::string>(r).find(std::string("\"") + c.text + "\""), std::string::npos)
          << "the reason quotes the text";
      continue;
    }
    // The streamed reason is evaluated only when the assertion fails; on a ClockSetting that
    // std::get would throw.
    ASSERT_TRUE(std::holds_alternative<ClockSetting>(r)) << std::get<std::string>(r);
    EXPECT_EQ(std::get<ClockSetting>(r).divider, c.divider);
    EXPECT_EQ(std::get<ClockSetting>(r).asked_hz.has_value(), c.frequency);
  }
}

TEST(CtlProgress, PercentBytesRateAndTimeLeft) {
  struct Case {
    double done;
    double total;
    double elapsed;
    const char* text;
  };
  // The rate is the average since the start: 8192 bytes in 2 s is 4.0 KiB/s, and the 24576 left
  // take 6 s. A count past the total is cut to it before the rate too, so 700 of 500 shows 500
  // B/s. A total of 0 must give 0%, not a division by zero.
  const Case cases[] = {
      {0, 32768, 0, "load   0%  0 B of 32.0 KiB"},
      {8192, 32768, 0.05, "load  25%  8.0 KiB of 32.0 KiB"},  // too early for a rate
      {8192, 32768, 2, "load  25%  8.0 KiB of 32.0 KiB  4.0 KiB/s  0:06 left"},
      {32768, 65536, 10, "load  50%  32.0 KiB of 64.0 KiB  3.2 KiB/s  0:10 left"},
      {6000, 600000, 2, "load   1%  5.9 KiB of 585.9 KiB  2.9 KiB/s  3:18 left"},
      {500, 500, 1, "load 100%  500 B of 500 B  500 B/s  0:00 left"},
      {700, 500, 1, "load 100%  500 B of 500 B  500 B/s  0:00 left"},  // never past the end
      {100, 0, 1, "load   0%  0 B of 0 B"},
  };
  for (const Case& c : cases) EXPECT_EQ(progress_text("load", c.done, c.total, c.elapsed), c.text);
  // The optional last text goes between the percentage and the bytes and leaves the figures as
  // they were.
  EXPECT_EQ(progress_text("load", 8192, 32768, 2, "120 of 480 records"),
            "load  25%  120 of 480 records  8.0 KiB of 32.0 KiB  4.0 KiB/s  0:06 left");
}

TEST(CtlLoadSummary, RecordsBytesTimeAndRate) {
  struct Case {
    long long records;
    long long bytes;
    double seconds;
    const char* text;
  };
  // The rate comes from the unrounded time: 238 / 0.31 gives 768 B/s, where the printed 0.3 would
  // give 793. Zero seconds must give a rate of 0, and a count of one takes the singular.
  const Case cases[] = {
      {4, 238, 0.31, "loaded p.ram: 4 records, 238 bytes in 0.3 s (768 B/s)"},
      {1, 1, 1, "loaded p.ram: 1 record, 1 byte in 1.0 s (1 B/s)"},
      {286, 15768, 4.5, "loaded p.ram: 286 records, 15.4 KiB in 4.5 s (3.4 KiB/s)"},
      {0, 0, 0, "loaded p.ram: 0 records, 0 bytes in 0.0 s (0 B/s)"},
  };
  for (const Case& c : cases) EXPECT_EQ(load_summary("p.ram", c.records, c.bytes, c.seconds), c.text);
}

}  // namespace
