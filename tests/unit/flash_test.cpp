// Saving a range to flash: the pure rules, and the save against the virtual board.
#include "core/monitor/flash.h"
#include "core_reset.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "board_session.h"
#include "recording_frontend.h"
#include "core/serial/port.h"
#include "virtual_board.h"

namespace {

// Blanks and tabs around the digits are dropped and the letter case is kept, so "  40FF\t" gives
// "40FF" and "40ff" stays in small letters. A newline is refused even at the end: the digits go
// into a command line as typed, and a newline there would end the command early.
TEST(FlashAddressTest, AcceptsOnlyOneToFourHexDigits) {
  struct Case {
    const char* typed;
    std::optional<std::string> address;
  };
  const std::vector<Case> cases = {
      {"4000", "4000"},        {"40ff", "40ff"},          {"  40FF\t", "40FF"},    {"0", "0"},
      {"ffff", "ffff"},        {"", std::nullopt},        {"   ", std::nullopt},   {"12345", std::nullopt},
      {"40 00", std::nullopt}, {"4000\n", std::nullopt},  {"4000;", std::nullopt}, {"x400", std::nullopt},
      {"-1", std::nullopt},    {"4000 md", std::nullopt}, {"0x40", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_flash_address(c.typed), c.address) << '"' << c.typed << '"';
}

// The count is the last offset, not the number of bytes: $4000 to $40FF gives ff for 256 bytes. It
// is taken in 16 bits, so an end one below the start gives ffff. The expected steps come from the
// count, and the budget is those steps plus 100, so a range expected to take 0 steps still gets
// 100.
TEST(FlashRulesTest, CountExpectedBudgetAndCommand) {
  struct Case {
    std::int32_t start, end;
    const char* command;  // with From typed as the start's digits
    int expected, budget;
  };
  const std::vector<Case> cases = {
      {0x4000, 0x40FF, "cpflash 4000 ff\n", 2, 102},     {0x0000, 0xFFFF, "cpflash 0 ffff\n", 529, 629},
      {0x4000, 0x407B, "cpflash 4000 7b\n", 0, 100},      // 124 bytes
      {0x4000, 0x407C, "cpflash 4000 7c\n", 1, 101},      // 125 bytes
      {0x4000, 0x3FFF, "cpflash 4000 ffff\n", 529, 629},  // end below the start wraps
      {0x1234, 0x1234, "cpflash 1234 0\n", 0, 100},
  };
  for (const auto& c : cases) {
    // Room for the four digits of a 16-bit address and the closing NUL; %x prints 0 as "0", so the
    // command carries the address without leading zeros.
    char from[8];
    std::snprintf(from, sizeof from, "%x", static_cast<unsigned>(c.start));
    const std::uint16_t count = flash_count(c.start, c.end);
    EXPECT_EQ(cpflash_command(from, count), c.command);
    EXPECT_EQ(flash_expected(count), c.expected) << c.command;
    EXPECT_EQ(flash_budget(flash_expected(count)), c.budget) << c.command;
  }
}

// The bar is the step as a percentage of the expected steps, rounded down and held at 100: 264 of
// 529 is 49.9 and shows 49, 101 of 2 shows 100. With 0 steps expected there is nothing to divide
// by, so step 0 shows 0 and a later step 100.
TEST(FlashRulesTest, BarOfAWaitStep) {
  struct Case {
    int step, expected, bar;
  };
  const std::vector<Case> cases = {{0, 2, 0}, {1, 2, 50},  {2, 2, 100},    {101, 2, 100},
                                   {0, 0, 0}, {1, 0, 100}, {264, 529, 49}, {628, 529, 100}};
  for (const auto& c : cases) EXPECT_EQ(flash_bar(c.step, c.expected), c.bar) << c.step << "/" << c.expected;
}

// The prompt is "#" followed by a space, and a read can end between the two, so the scanner has to
// remember a trailing "#". An empty read must keep that memory, while other text, as in "#", "x",
// " ", clears it. After "#", "#" the second one still counts, and the space completes the prompt
// in chunk 2.
TEST(FlashRulesTest, PromptFoundAlsoAcrossTwoReads) {
  struct Case {
    std::vector<std::string> chunks;
    int found_at;  // index of the chunk that completes the prompt, -1 for none
  };
  const std::vector<Case> cases = {
      {{"cpflash 4000 ff\r\n", "done\r\n# "}, 1},
      {{"done\r\n#", " "}, 1},
      {{"done\r\n#", "", " "}, 2},  // a step with nothing in between
      {{"#", "x", " "}, -1},
      {{"# x"}, 0},
      {{"#", "#", " "}, 2},
      {{"a #b", "c"}, -1},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh scanner, because it carries state from one read to the next.
    PromptScanner scanner;
    int found = -1;
    for (std::size_t i = 0; i < c.chunks.size() && found < 0; ++i)
      if (scanner.feed(c.chunks[i])) found = static_cast<int>(i);
    EXPECT_EQ(found, c.found_at) << c.chunks.front();
  }
}

class FlashTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_core(); }
  // Closing here happens while rec is still alive; members are destroyed in reverse order, so rec
  // goes before boards.
  void TearDown() override { boards.close(); }

  VirtualBoard& connect_board() { return boards.connect(); }

  // Keeps the windows in the order they opened and leaves out the cursor and bar events, so a test
  // can compare the sequence of windows alone.
  std::vector<std::string> windows() const {
    std::vector<std::string> out;
    for (const auto& e : rec.events)
      if (e.rfind("progress_open", 0) == 0 || e.rfind("message_box", 0) == 0) out.push_back(e);
    return out;
  }

  BoardSession boards{"flash_test"};
  RecordingFrontend rec;
};

TEST_F(FlashTest, DefaultRangeLandsInFlash) {
  VirtualBoard& b = connect_board();
  std::vector<std::uint8_t> program;
  // As 7 is odd, i * 7 + 3 gives 256 different bytes (3, 10, 17 and so on), so a shifted or
  // repeated byte in flash cannot match.
  for (unsigned i = 0; i < 0x100; ++i) {
    program.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    b.poke(static_cast<std::uint16_t>(0x4000 + i), program.back());
  }
  EXPECT_TRUE(save_button(true, "4000", "40ff"));
  EXPECT_EQ(b.received().substr(0, 16), "cpflash 4000 ff\n");
  EXPECT_EQ(b.flash(0x4000, 0x100), program);
  EXPECT_EQ(windows(), (std::vector<std::string>{
                           "progress_open Save|Save to Flash|Saving address $4000 to $40FF to Flash ... |bar",
                           "progress_open Save|Save to Flash|Success!|bar"}));
  EXPECT_EQ(app().start_addr, 0x4000);
  EXPECT_EQ(app().end_addr, 0x40FF);
  EXPECT_TRUE(session().poll_enabled());
  EXPECT_EQ(rec.events.back(), "set_busy_cursor Save|68");
}

// A number of bytes would be $10000 here, which 16 bits cut to 0; the last offset ffff still fits.
// The byte poked at $FFFF is the one a copy ending too early would miss.
TEST_F(FlashTest, FullRangeSendsTheWholeCount) {
  VirtualBoard& b = connect_board();
  b.poke(0xFFFF, 0x5A);
  EXPECT_TRUE(save_button(true, " 0 ", "FFFF"));
  EXPECT_EQ(b.received().substr(0, 15), "cpflash 0 ffff\n");
  EXPECT_EQ(b.flash(0xFFFF, 1).at(0), 0x5A);
  EXPECT_EQ(app().start_addr, 0);
  EXPECT_EQ(app().end_addr, 0xFFFF);
  EXPECT_TRUE(rec.events_starting("message_box").empty());
}

// This range expects 2 steps, so the bar reaches 100 at step 2 and stays there up to step 101
// while the save goes on waiting. The result is still true: the timeout is told in a box, and
// false is what a refused address gives.
TEST_F(FlashTest, SilentBoardTimesOutAfterTheBudget) {
  VirtualBoard& b = connect_board();
  b.command("silent");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(save_button(true, "4000", "40FF"));
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(rec.events_starting("message_box"),
            std::vector<std::string>{"message_box Save|Save to Flash|Timeout Error!"});
  // The bar's 0, then one value for each of the 102 steps, each step at least 16 ms long.
  EXPECT_EQ(rec.progress_values.size(), 1u + 102u);
  EXPECT_EQ(rec.progress_values.back(), 100);
  EXPECT_GE(spent, std::chrono::milliseconds(101 * FLASH_STEP_MS));
  EXPECT_TRUE(session().poll_enabled());
}

// In these cases the prompt comes two steps before the expected number, but not before step 0.
// $4000 to $426B expects 5, so steps 0 to 3 show 0, 20, 40 and 60, and the success window then
// sets 100.
TEST_F(FlashTest, OfflineSimulatesThePrompt) {
  struct Case {
    const char* from;
    const char* to;
    std::vector<int>
        bar;  // the first 0, one value a step up to the simulated prompt, the success window's 100
  };
  const std::vector<Case> cases = {
      {"4000", "40FF", {0, 0, 100}},              // expected 2: prompt in step 0
      {"4000", "4010", {0, 0, 100}},              // expected 0: prompt in step 0
      {"4000", "426B", {0, 0, 20, 40, 60, 100}},  // expected 5: prompt in step 3
  };
  connect_board();
  go_offline();  // the board's port goes: offline, the one port is the offline one
  app().board_state = BoardState::Offline;
  // Taken after the switch to offline, so that the check at the end covers the saves alone.
  const unsigned long writes = session().writes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    rec.clear();
    EXPECT_TRUE(save_button(true, c.from, c.to));
    EXPECT_EQ(rec.progress_values, c.bar);
    EXPECT_EQ(rec.events_starting("progress_open Save|Save to Flash - offline|").size(), 1u);
    EXPECT_EQ(rec.events_starting("progress_open Save|Save to Flash|Success!|bar").size(), 1u);
  }
  boards.expect_nothing_sent(writes);
}

// From is checked before To, so "zz" with "yy" names "zz", and the box shows the text as typed,
// blanks and newline included. Comparing the whole event list also proves that no progress window
// opened and the cursor was left alone. Neither address is stored unless both are valid: "4000"
// with " 4x " leaves the start at $1000.
TEST_F(FlashTest, InvalidAddressIsRefusedAndNothingSent) {
  struct Case {
    const char* from;
    const char* to;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"40 00", "40FF", "40 00"}, {"4000", "", ""},
      {"12345", "40FF", "12345"}, {"4000\ncpflash 0 ffff", "40FF", "4000\ncpflash 0 ffff"},
      {"zz", "yy", "zz"},         {"4000", " 4x ", " 4x "},
  };
  connect_board();
  app().start_addr = 0x1000;
  app().end_addr = 0x1FFF;
  const unsigned long writes = session().writes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    rec.clear();
    EXPECT_FALSE(save_button(true, c.from, c.to));  // the dialog stays open
    EXPECT_EQ(rec.events,
              std::vector<std::string>{std::string("message_box Save|Save to Flash|Invalid address \"") +
                                       c.shown + "\"!"});
  }
  EXPECT_EQ(app().start_addr, 0x1000);
  EXPECT_EQ(app().end_addr, 0x1FFF);
  boards.expect_nothing_sent(writes);
}

// The typed range is valid and differs from the stored one, so a cancel that took over the fields
// would show in start_addr and end_addr.
TEST_F(FlashTest, CancelSendsNothingAndKeepsTheRange) {
  connect_board();
  app().start_addr = 0x4100;
  app().end_addr = 0x41FF;
  const unsigned long writes = session().writes();
  EXPECT_TRUE(save_button(false, "0", "FFFF"));
  EXPECT_EQ(rec.events, std::vector<std::string>{"set_busy_cursor Save|150"});
  EXPECT_EQ(app().start_addr, 0x4100);
  EXPECT_EQ(app().end_addr, 0x41FF);
  boards.expect_nothing_sent(writes);
}

}  // namespace

namespace {

// The trace is compared whole: a cancel prints its button line alone, and a save prints its button
// line before the command.
TEST_F(FlashTest, TracesTheButtonAndTheCommand) {
  connect_board();
  app().debug = 1;
  testing::internal::CaptureStdout();
  save_button(false, "4000", "40FF");
  save_button(true, "4000", "40FF");
  std::fflush(stdout);
  const std::string traced = testing::internal::GetCapturedStdout();
  app().debug = 0;
  EXPECT_EQ(traced,
            "save_ram_button_cb() Cancel button\n"
            "save_ram_button_cb() Save button\n"
            "Sending cmd: cpflash 4000 ff\n");
}

}  // namespace
