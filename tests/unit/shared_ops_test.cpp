// The core operations that the GUI and trelliq-ctl both call: the load of a named file, the
// walker's fetch alone, writing memory with mw, the autostart read that tells a missing answer
// apart, the timed text wait and the clock's nearest divider.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board_session.h"
#include "core_reset.h"
#include "core/inspect/walker.h"
#include "core/monitor/autostart.h"
#include "core/monitor/clock.h"
#include "core/monitor/load.h"
#include "core/monitor/memory_write.h"
#include "core/monitor/verify.h"
#include "run_control_fixture.h"

namespace {

using SharedOps = BoardTest;

TEST(MwLine, ValueAsTwoDigitsAddressAndCountWithoutLeadingZeros) {
  struct Case {
    std::uint8_t value;
    std::uint16_t addr;
    unsigned count;
    const char* line;
  };
  const Case cases[] = {
      {0x02, 0xF036, 1, "mw 02 f036 1\n"},
      {0xFF, 0x4000, 1, "mw ff 4000 1\n"},
      {0x00, 0x0000, 0x700, "mw 00 0 700\n"},
      {0xA5, 0xFFFF, 1, "mw a5 ffff 1\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(mw_line(c.value, c.addr, c.count), c.line);
}

TEST(NearestDivider, FrequenciesTakeTheDividerNearestInHertz) {
  struct Case {
    double hz;
    std::uint8_t divider;
  };
  const Case cases[] = {
      {12.5e6, 0x00},  // $00 and $01 tie; the lower byte wins
      {50e6, 0x00},    // above the fastest clock
      {6.25e6, 0x02},  // exact
      {6.0e6, 0x02},   // 6.25 MHz is nearer than 4.17 MHz
      {961538, 0x0D},  // exact, shown as 961 kHz
      {48828, 0x40},   // 48.8 kHz
      {381.47, 0x90},  // 381 Hz as shown; 381.0 would be $9A
      {3, 0xF0},       // the slowest range runs from 2.9802 Hz ($F0) down
      {2, 0xFF},       // to 2.9800 Hz ($FF), the slowest clock of all
      {0, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    EXPECT_EQ(nearest_divider(c.hz), c.divider);
  }
}

TEST_F(SharedOps, WriteMemoryWaitsForEachPromptAndStopsOnSilence) {
  start_board();
  open_board();
  const std::vector<std::uint8_t> bytes{0x12, 0x34, 0xAB};
  EXPECT_EQ(write_memory(0x4100, bytes), 3u);
  EXPECT_EQ(board->memory(0x4100, 3), bytes);
  EXPECT_EQ(board->received(), "mw 12 4100 1\nmw 34 4101 1\nmw ab 4102 1\n");
  EXPECT_TRUE(board->complaints().empty());
  EXPECT_TRUE(session().poll_enabled());

  board->command("silent");
  board->clear_received();
  EXPECT_EQ(write_memory(0x4200, bytes), 0u);
  EXPECT_EQ(board->received(), "mw 12 4200 1\n") << "nothing after the byte that got no prompt";
  EXPECT_TRUE(session().poll_enabled());
}

TEST_F(SharedOps, AutostartFlagIsNoneWithoutAnAnswer) {
  start_board();
  open_board();
  board->poke(AUTOSTART_ADDR, 0x01);
  EXPECT_EQ(read_autostart_flag(), 1);
  board->command("silent");
  EXPECT_EQ(read_autostart_flag(), std::nullopt);
  EXPECT_EQ(read_autostart(), 0);
}

TEST_F(SharedOps, TimedWaitFindsASplitTextAndEndsAtItsTime) {
  PtyPair pty;
  open_pty(pty);
  pty.send_later({{0, "boot...\r\nHel"}, {50, "lo world\r\n"}});
  EXPECT_EQ(Exchange().wait_for_string_for("Hello", 3000), 0);

  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Exchange().wait_for_string_for("never", 300), 1);
  EXPECT_GE(elapsed_ms(t0), 290);
}

TEST_F(SharedOps, FetchMemoryFillsTheShadowWithoutAView) {
  start_board();
  open_board();
  for (unsigned i = 0; i < 40; ++i)
    board->poke(static_cast<std::uint16_t>(0x4005 + i), static_cast<std::uint8_t>(i + 1));
  const WalkerFetch f = fetch_memory(0x4005, 0x402C);
  EXPECT_EQ(f.requested, 40u);
  EXPECT_EQ(f.received, 40u);
  EXPECT_FALSE(f.ended_early);
  for (unsigned i = 0; i < 40; ++i) EXPECT_EQ(app().mem_shadow[0x4005 + i], i + 1) << i;
  EXPECT_TRUE(rec->views.empty()) << "the fetch alone shows nothing";
  EXPECT_EQ(board->received(), "md 4005 28\n");
}

TEST(LoadFile, OutcomeAndCountsWithoutMessages) {
  reset_core();
  RecordingFrontend rec;
  BoardSession boards("trelliq-loadfile");
  VirtualBoard& board = boards.connect();
  const std::string good = "; p\r\n4000: 01 02 03\r\nEND\r\n";
  LoadResult r = load_file(boards.write_file("good.ram", good));
  EXPECT_EQ(r.outcome, LoadOutcome::Loaded);
  EXPECT_EQ(r.pieces, 3);
  EXPECT_EQ(r.bytes, static_cast<long long>(good.size()));
  EXPECT_EQ(r.records, 1);
  EXPECT_EQ(r.records_total, 1);
  EXPECT_EQ(r.bytes_total, static_cast<long long>(good.size()));
  EXPECT_EQ(board.memory(0x4000, 3), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(rec.events_starting("message_box").empty());
  EXPECT_FALSE(rec.progress_open_now);

  // A record the board refuses: it left load mode, and its line says why. When its answer takes
  // longer than the pause after the record, END has gone out already and the line is END's answer.
  board.command("refuse 4000:");
  r = load_file(boards.write_file("refused.ram", "4000: 01\r\nEND\r\n"));
  EXPECT_EQ(r.outcome, LoadOutcome::BoardLeft);
  EXPECT_EQ(r.board_line.rfind("Error: ", 0), 0u) << r.board_line;

  // A line that is no record: nothing is sent, and no message either.
  const unsigned long writes = session().writes();
  r = load_file(boards.write_file("bad.ram", "4000: 01 0\r\nEND\r\n"));
  EXPECT_EQ(r.outcome, LoadOutcome::NotProgram);
  EXPECT_EQ(r.bad_line, 1u);
  EXPECT_EQ(r.pieces, 0);
  EXPECT_EQ(session().writes(), writes);

  r = load_file((boards.dir() / "missing.ram").string());
  EXPECT_EQ(r.outcome, LoadOutcome::CannotOpen);
  EXPECT_EQ(r.pieces, 0);
  EXPECT_EQ(session().writes(), writes);
  EXPECT_TRUE(rec.events_starting("message_box").empty());
  boards.close();
  reset_core();
}

}  // namespace

namespace {

TEST(ProgramImage, RecordsUpToEndAndTheFirstLineThatIsNone) {
  struct Case {
    std::string_view text;
    std::size_t count;  // addresses written
    unsigned bad_line;  // 0: the text is records
  };
  const Case cases[] = {
      {"; c\r\n4000: 01 02\r\n\r\n4010: 03\nEND\r\n", 3, 0},
      {"4000: 01 02\r\n4001: 09\r\nEND\r\n", 2, 0},          // a later record writes over
      {"4000: 01\r\nEND\r\n4100: 02\r\nmd 0 10\r\n", 1, 0},  // the monitor stops at END
      {"4000: 01\r\n", 1, 0},                                // no END: still what was written
      {"", 0, 0},
      {"; c\r\n4000: 01\r\n400: 02\r\nEND\r\n", 0, 3},
      {"4000: 1\r\n", 0, 1},
      {"4000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10\r\n", 0, 1},  // 17 bytes
      {"FFFF: 01 02\r\n", 0, 1},                                               // past the address space
      {std::string_view("4000: 01\0\r\n", 11), 0, 1},                          // a NUL byte: no text
      {"4000: 01\r4001: 02\rEND\r", 2, 0},  // CR alone ends a line, as the monitor reads it
      {"4000: 01 02\r03\r\nEND\r\n", 0, 2},  // a CR inside a record cuts it: "03" is no record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ImageRead r = read_program_image(c.text);
    EXPECT_EQ(r.bad_line, c.bad_line) << r.reason;
    ASSERT_EQ(r.image.has_value(), c.bad_line == 0);
    if (r.image) { EXPECT_EQ(r.image->count, c.count); }
    if (!r.image) { EXPECT_FALSE(r.reason.empty()); }
  }
  const ImageRead later = read_program_image("4000: 01 02\r\n4001: 09\r\n");
  EXPECT_EQ(later.image->bytes[0x4001], 0x09);
}

TEST(ProgramImage, SpansJoinShortGapsIntoFewRequests) {
  ProgramImage image;
  auto write = [&](unsigned from, unsigned n) {
    for (unsigned a = from; a < from + n; ++a) {
      image.written[a] = true;
      ++image.count;
    }
  };
  write(0x4000, 16);
  write(0x4010 + 256, 16);  // a gap of exactly 256: joined
  write(0x5000, 1);         // far away: a span of its own
  write(0xFFF0, 16);        // up to the last address
  const auto spans = verify_spans(image);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].start, 0x4000);
  EXPECT_EQ(spans[0].end, 0x411F);
  EXPECT_EQ(spans[1].start, 0x5000);
  EXPECT_EQ(spans[1].end, 0x5000);
  EXPECT_EQ(spans[2].start, 0xFFF0);
  EXPECT_EQ(spans[2].end, 0xFFFF);
  EXPECT_EQ(spans[2].size(), 16u);
  EXPECT_EQ(verify_spans(image, 0).size(), 4u);
  EXPECT_TRUE(verify_spans(ProgramImage{}).empty());
}

}  // namespace
