/*
 * Exercises the CPU clock dialog's logic without its widgets: slider position to divider byte and
 * back, the frequency readout, and reading or storing the divider. Offline the divider lives in
 * the application state and nothing is sent. With a board connected it is the byte at F036, read
 * with an md request and written with mw. A failed read must come back as an empty optional, and
 * polling must be on after both reads and writes.
 */
#include "core/inspect/cpu_clock.h"
#include "core_reset.h"

#include <gtest/gtest.h>

#include <string>

#include "core/handlers.h"
#include "inspect_fixture.h"
#include "core/monitor/channel.h"

namespace {

using CpuClockTest = InspectTest;

// The divider is 255 minus the whole part of the slider: 127.9 counts as 127 and gives 0x80, where
// rounding would give 0x7F. The way back yields the whole position, 127.
TEST(ClockSlider, IsTheComplementOfTheDivider) {
  struct Case {
    double slider;
    std::uint8_t divider;
  };
  // The adjustment's value is truncated toward zero before it counts.
  const Case cases[] = {{255, 0x00}, {0, 0xFF}, {127, 0x80}, {253, 0x02}, {127.9, 0x80}, {0.5, 0xFF}};
  for (const Case& c : cases) {
    EXPECT_EQ(slider_to_divider(c.slider), c.divider) << c.slider;
    EXPECT_EQ(divider_to_slider(c.divider), static_cast<int>(c.slider)) << c.slider;
  }
}

// Slider 242 stands for divider 13 ($0D), whose text 961 kHz is split into number and unit. The
// freq field keeps the full 961538 Hz, so it cannot be rebuilt from the two strings.
TEST_F(CpuClockTest, ReadoutSplitsTheFrequencyTextAtItsSpace) {
  struct Case {
    double slider;
    const char* number;
    const char* unit;
    std::uint32_t freq;
  };
  const Case cases[] = {
      {255, "12.5", "MHz", 12'500'000}, {253, "6.25", "MHz", 6'250'000},
      {127, "1.52", "kHz", 1525},       {0, "2", "Hz", 2},
      {242, "961", "kHz", 961'538},
  };
  for (const Case& c : cases) {
    ClockReadout r = clock_readout(c.slider);
    EXPECT_EQ(r.number, c.number) << c.slider;
    EXPECT_EQ(r.unit, c.unit) << c.slider;
    EXPECT_EQ(r.freq, c.freq) << c.slider;
  }
  EXPECT_EQ(capture_trace([] { clock_readout(127); }), "cpu_clk_slider_cb(): value=127, freq=1525\n");
}

TEST_F(CpuClockTest, OfflineKeepsTheDividerInTheApplicationState) {
  go_offline();
  // Taken before the first dialog call, so the comparison at the end covers every read and button
  // press in between.
  const unsigned long writes = session().writes();
  EXPECT_EQ(clock_dialog_title(), "Set the CPU Clock - offline");

  // First opening: divider 0, slider at its right end, the fastest clock.
  std::optional<std::uint8_t> d = read_clock_divider();
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(divider_to_slider(*d), 255);
  EXPECT_EQ(clock_readout(divider_to_slider(*d)).number, "12.5");

  EXPECT_FALSE(clock_button(CLOCK_APPLY, 127));  // Apply keeps the dialog open
  EXPECT_EQ(app().offline_clock_divider, 0x80);
  // Position 3 would be divider 0xFC, so a Close that stored it would show in the next check.
  EXPECT_TRUE(clock_button(CLOCK_CLOSE, 3));  // Close stores nothing
  EXPECT_EQ(app().offline_clock_divider, 0x80);

  // Reading again stands for reopening the dialog: it must find the 0x80 that Apply stored, not
  // the initial 0.
  d = read_clock_divider();
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(divider_to_slider(*d), 127);
  ClockReadout r = clock_readout(divider_to_slider(*d));
  EXPECT_EQ(r.number + " " + r.unit, "1.52 kHz");

  EXPECT_TRUE(clock_button(CLOCK_OK, 253));
  EXPECT_EQ(app().offline_clock_divider, 0x02);
  EXPECT_EQ(session().writes(), writes);
}

TEST_F(CpuClockTest, ReadsTheDividerWithOneByteMd) {
  connect_board();
  board().poke(0xF036, 0x63);
  EXPECT_EQ(clock_dialog_title(), "Set the CPU Clock");

  std::string trace_out;
  std::optional<std::uint8_t> d;
  // The trace is captured around this one read, so the prefix check below sees its first line and
  // nothing from connecting.
  trace_out = capture_trace([&] { d = read_clock_divider(); });

  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(*d, 0x63);
  EXPECT_EQ(board().received(), "md f036 1\n");
  EXPECT_TRUE(session().poll_enabled());
  // rfind with position 0 can match only at the start, which makes this a prefix test. The later
  // lines are searched for anywhere, as other parts of the answer may stand between them.
  EXPECT_EQ(trace_out.rfind("do_cpu_clk(): 1 buf=md f036 1\r\n", 0), 0u) << trace_out;
  EXPECT_NE(trace_out.find("do_cpu_clk(): 5 buf=F036: 63"), std::string::npos) << trace_out;
  EXPECT_NE(trace_out.find("do_cpu_clk(): divider=0x63\n"), std::string::npos) << trace_out;
}

TEST_F(CpuClockTest, ReadsInARowEachTakeTheirOwnAnswer) {
  // No poll runs between the reads: each must leave nothing of its answer for the next one.
  connect_board();
  for (std::uint8_t divider : {0x63, 0x80, 0xFF, 0x02}) {
    board().poke(0xF036, divider);
    std::optional<std::uint8_t> d = read_clock_divider();
    // The braces turn the byte into an int, so a failure message shows a number and not a
    // character.
    ASSERT_TRUE(d.has_value()) << int{divider};
    EXPECT_EQ(*d, divider);
  }
  EXPECT_EQ(board().received(), "md f036 1\nmd f036 1\nmd f036 1\nmd f036 1\n");
  // The prompt ended the answer; nothing more of it is waiting.
  char c = 0;
  EXPECT_EQ(session().read(&c, 1), 0);
}

TEST_F(CpuClockTest, ButtonsWriteTheDividerOnlyForOkAndApply) {
  connect_board();
  struct Case {
    int button;
    double slider;
    bool closes;
    const char* written;  // "" for nothing
    std::uint8_t after;   // the board's divider afterwards
  };
  // The rows depend on their order, because the board keeps its divider from one to the next: the
  // 0x80 expected after Close is what the Apply before it wrote.
  const Case cases[] = {
      {CLOCK_OK, 255, true, "mw 00 f036 1\n", 0x00},
      {CLOCK_APPLY, 0, false, "mw ff f036 1\n", 0xFF},
      {CLOCK_APPLY, 127, false, "mw 80 f036 1\n", 0x80},
      {CLOCK_CLOSE, 255, true, "", 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CLOCK_BUTTON_NAMES[static_cast<std::size_t>(c.button)]);
    // Forgets the previous row's command, so the exact comparison below also proves that this
    // button sent just one write.
    board().clear_received();
    const unsigned long writes = session().writes();
    std::string out = capture_trace([&] { EXPECT_EQ(clock_button(c.button, c.slider), c.closes); });
    EXPECT_EQ(out, std::string("cpu_clk_button_cb() ") +
                       CLOCK_BUTTON_NAMES[static_cast<std::size_t>(c.button)] + " button\n");
    // The write leaves polling on: its reply is the poll's.
    EXPECT_TRUE(session().poll_enabled());
    // An empty text means nothing may be sent. Waiting for silence would prove little, so that
    // branch compares the session's write counter instead.
    if (*c.written) {
      EXPECT_TRUE(board().wait_received(c.written, 5000)) << board().received();
      EXPECT_EQ(board().received(), c.written);
      // The board has taken the write before it answers with its prompt.
      for (int i = 0; i < 500 && board().memory(0xF036, 1)[0] != c.after; ++i) sleep_ms(10);
    } else {
      EXPECT_EQ(session().writes(), writes);
    }
    EXPECT_EQ(board().memory(0xF036, 1)[0], c.after);
  }
}

TEST_F(CpuClockTest, SilentBoardLeavesTheSliderAndSaysSo) {
  connect_board();
  // Gives the board a divider that is not 0, so that a made-up default could not pass for its
  // answer.
  board().poke(0xF036, 0x40);
  board().command("silent");

  EXPECT_FALSE(read_clock_divider().has_value());
  EXPECT_EQ(rec.status, "No answer from the board: CPU clock not read");
  EXPECT_TRUE(session().poll_enabled());
  // One unanswered read reports its failure in the status but does not count as losing the board.
  EXPECT_EQ(app().board_state, BoardState::Connected);
}

// Working offline is enough for the command to open its window; after reset_core, with neither
// go_offline nor connect_board called, it must open none.
TEST_F(CpuClockTest, MenuCommandOpensTheDialogWhenThereIsABoard) {
  go_offline();
  set_cpu_clock();
  EXPECT_EQ(rec.events_starting("create_window"), std::vector<std::string>{"create_window Clock"});

  // Drops the window event recorded above, which would otherwise fail the check that no window is
  // created.
  rec.clear();
  reset_core();
    set_cpu_clock();
  EXPECT_TRUE(rec.events_starting("create_window").empty());
}

}  // namespace
