// The display ($F031) and LEDs ($F032) as last read: filled by the answers the loader reads (the
// I/O window's md per register, the walker's and the verify's md of a range), never by a guess.
#include "core/monitor/board_outputs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/inspect/io_ports.h"
#include "core/monitor/memory_read.h"
#include "inspect_fixture.h"
#include "walker_fixture.h"

namespace {

using BoardOutputsIo = InspectTest;

TEST_F(BoardOutputsIo, TheIoWindowsReadsFillThemAndOnlyAChangeIsTold) {
  connect_board();
  EXPECT_EQ(board_outputs(), BoardOutputs{}) << "nothing is read before the first answer";
  board().poke(DISPLAY_ADDR, 0x66);
  board().poke(LEDS_ADDR, 0xA5);
  ASSERT_TRUE(do_disp_io());
  ASSERT_EQ(fill_io_ports(), 0);
  EXPECT_EQ(board_outputs().display, std::optional<std::uint8_t>(0x66));
  EXPECT_EQ(board_outputs().leds, std::optional<std::uint8_t>(0xA5));
  EXPECT_EQ(rec.outputs_changed, 2);

  // The same value read again changes nothing; a new value is told once.
  int failed = 0;
  EXPECT_EQ(read_io_byte(DISPLAY_ADDR, failed), 0x66);
  EXPECT_EQ(rec.outputs_changed, 2);
  board().poke(LEDS_ADDR, 0x01);
  EXPECT_EQ(read_io_byte(LEDS_ADDR, failed), 0x01);
  EXPECT_EQ(board_outputs().leds, std::optional<std::uint8_t>(0x01));
  EXPECT_EQ(board_outputs().display, std::optional<std::uint8_t>(0x66));
  EXPECT_EQ(rec.outputs_changed, 3);
}

TEST_F(BoardOutputsIo, OfflineReadsNothing) {
  start_offline();
  ASSERT_TRUE(do_disp_io());
  fill_io_ports();
  EXPECT_EQ(board_outputs(), BoardOutputs{});
  EXPECT_EQ(rec.outputs_changed, 0);
}

class BoardOutputsFetch : public WalkerTest {};

// A fetch notes the two registers when its range holds them, and only those it holds.
TEST_F(BoardOutputsFetch, ARangeThatHoldsARegisterFillsIt) {
  struct Case {
    std::uint16_t start, end;
    bool display, leds;
  };
  const Case cases[] = {
      {0xF000, 0xF030, false, false}, {0xF031, 0xF031, true, false},  {0xF032, 0xF0FF, false, true},
      {0xF020, 0xF03F, true, true},   {0xF033, 0xF1FF, false, false}, {0xEF00, 0xF0FF, true, true},
  };
  start_board();
  board_->poke(DISPLAY_ADDR, 0x3F);
  board_->poke(LEDS_ADDR, 0x81);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    app().board_outputs = {};
    const WalkerFetch f = fetch_memory(c.start, c.end);
    ASSERT_FALSE(f.ended_early);
    EXPECT_EQ(board_outputs().display, c.display ? std::optional<std::uint8_t>(0x3F) : std::nullopt);
    EXPECT_EQ(board_outputs().leds, c.leds ? std::optional<std::uint8_t>(0x81) : std::nullopt);
  }
}

// Line noise where a byte belongs is a guess of the reader's, not what the board held.
TEST_F(BoardOutputsFetch, ARowOfLineNoiseFillsNothing) {
  start_peer();
  answer_next_request(
      "md f030 10\r\n\r\nMemory dump F030 - F03F\r\n"
      "addr:  0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F\r\n"
      "F030: 00 6\xF6 A5 00 00 00 00 00  00 00 00 00 00 00 00 00\r\n\r\n# ");
  fetch_memory(0xF030, 0xF03F);
  EXPECT_EQ(board_outputs(), BoardOutputs{});
  EXPECT_EQ(rec_.outputs_changed, 0);

  answer_next_request(
      "md f030 10\r\n\r\nMemory dump F030 - F03F\r\n"
      "addr:  0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F\r\n"
      "F030: 00 66 A5 00 00 00 00 00  00 00 00 00 00 00 00 00\r\n\r\n# ");
  fetch_memory(0xF030, 0xF03F);
  EXPECT_EQ(board_outputs().display, std::optional<std::uint8_t>(0x66));
  EXPECT_EQ(board_outputs().leds, std::optional<std::uint8_t>(0xA5));
}

// An I/O read that no prompt followed, or whose value is noise, leaves the last value standing.
TEST_F(BoardOutputsFetch, AnIoReadWithoutItsPromptOrWithNoiseFillsNothing) {
  start_peer();
  app().board_outputs.leds = 0x0F;
  int failed = 0;
  answer_next_request("md f032 1\r\nMemory dump F032 - F032\r\naddr:  0\r\nF032: A5\r\n");
  EXPECT_EQ(read_io_byte(LEDS_ADDR, failed), 0xA5);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(board_outputs().leds, std::optional<std::uint8_t>(0x0F));

  answer_next_request("md f032 1\r\nMemory dump F032 - F032\r\naddr:  0\r\nF032: A\x85\r\n\r\n# ");
  read_io_byte(LEDS_ADDR, failed);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(board_outputs().leds, std::optional<std::uint8_t>(0x0F));

  answer_next_request("md f032 1\r\nMemory dump F032 - F032\r\naddr:  0\r\nF032: A5\r\n\r\n# ");
  EXPECT_EQ(read_io_byte(LEDS_ADDR, failed), 0xA5);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(board_outputs().leds, std::optional<std::uint8_t>(0xA5));
  EXPECT_EQ(rec_.outputs_changed, 1);
}

}  // namespace
