/*
 * Drives the memory window through its handlers and checks the text shown, the bytes left in the
 * shadow, the requests sent and the front end's events. The range and view mode live in the shared
 * AppState, so a test sets start_addr and end_addr before it opens the window. Displays add up in
 * view(), which is why tests clear rec_.views before they look at a single one. Offline tests show
 * the shadow alone, most others fetch from the virtual board, and the short answers are written by
 * hand through a bare pseudo-terminal.
 */
#include "core/inspect/walker.h"
#include "core_reset.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/handlers.h"
#include "core/inspect/disasm.h"
#include "core/inspect/hexdump.h"
#include "walker_fixture.h"
#include "core/memory_shadow.h"

namespace {

// A final newline adds no element, so "\n" gives one empty string. A display begins with an empty
// line, which puts its first row at index 1.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// What the walker shows for a range of `memory` placed at `start` in an otherwise zero shadow.
MemoryShadow shadow_with(std::uint16_t start, const std::vector<std::uint8_t>& memory) {
  // The braces zero the whole shadow. The caller must keep start plus the size within it, as the
  // index does not wrap at 16 bits.
  MemoryShadow shadow{};
  for (std::size_t i = 0; i < memory.size(); ++i) shadow[start + i] = memory[i];
  return shadow;
}

void poke_pattern(VirtualBoard& board, unsigned from, unsigned to) {
  // Both ends are included, and the counter is wider than 16 bits so that the loop can end after
  // 0xFFFF. Neighbours differ by 7 and a value returns only after 256 addresses (0x4000 gives 03,
  // 0x4001 gives 0A), so a byte stored at the wrong address shows up.
  for (unsigned a = from; a <= to; ++a)
    board.poke(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(a * 7 + 3));
}

void start_offline() {
    ::go_offline();
  app().board_state = BoardState::Offline;
}

}  // namespace

// The default range is 0x4000 to 0x40FF. As a dump that is the empty line plus 16 rows, 17 lines;
// as disassembly each 00 is a one-byte NOP, so 1 + 256 = 257 lines.
TEST_F(WalkerTest, OfflineDefaultRangeShowsZeroRowsThenNopLines) {
  start_offline();
  app().mem_shadow[0x4000] = 0x41;  // a new window starts from a zeroed shadow
  open_mem_window();

  EXPECT_TRUE(rec_.events_starting("progress_open").empty());
  EXPECT_EQ(rec_.events_starting("create_window Memory").size(), 1u);
  std::vector<std::string> rows = lines_of(view());
  ASSERT_EQ(rows.size(), 17u);
  EXPECT_EQ(rows[0], "");
  for (unsigned r = 0; r < 16; ++r) {
    char addr[8];
    std::snprintf(addr, sizeof addr, "%04X", 0x4000 + r * 16);
    EXPECT_EQ(rows[1 + r],
              std::string(addr) + "  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  ........ ........");
  }

  rec_.views.clear();
  view_select(WalkerView::Disassembly, true);
  EXPECT_EQ(app().dmode, WalkerView::Disassembly);
  std::vector<std::string> lines = lines_of(view());
  ASSERT_EQ(lines.size(), 257u);
  EXPECT_EQ(lines[1], "4000 (00) NOP    ");
  EXPECT_EQ(lines[256], "40FF (00) NOP    ");
}

TEST_F(WalkerTest, OpenWindowIsNotRebuiltButShownAgain) {
  start_offline();
  open_mem_window();
  app().dmode = WalkerView::Disassembly;
  // This byte shows that the second open keeps the shadow: a rebuilt window would have zeroed it
  // and listed NOP.
  app().mem_shadow[0x4000] = 0x03;
  rec_.views.clear();
  open_mem_window();

  EXPECT_EQ(rec_.events_starting("create_window").size(), 1u);
  EXPECT_EQ(app().dmode, WalkerView::Disassembly);
  EXPECT_EQ(lines_of(view()).at(1), "4000 (03) .BYTE 03");
}

TEST_F(WalkerTest, DispMemOpensNothingWithoutABoard) {
  // A device path that does not exist makes the open fail whatever hardware the test machine has.
  app().portname = "/dev/trelliq-walker-test-no-such-port";
  disp_mem();
  EXPECT_EQ(app().board_state, BoardState::NotConnected);
  EXPECT_TRUE(rec_.events_starting("create_window").empty());
  EXPECT_TRUE(view().empty());
}

TEST_F(WalkerTest, RangeInsideARowIsFetchedFromTheBoardsAlignedRows) {
  start_board();
  poke_pattern(*board_, 0x4000, 0x401F);
  // The 16 bytes cross a row boundary on the board: 11 come from row 4000 and 5 from row 4010. The
  // request still names the exact start and the count in hex, 10.
  app().start_addr = 0x4005;
  app().end_addr = 0x4014;
  open_mem_window();

  EXPECT_TRUE(board_->wait_received("md 4005 10\n", 0));
  std::vector<std::uint8_t> want = board_->memory(0x4005, 16);
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(app().mem_shadow[0x4005 + i], want[i]) << i;
  EXPECT_EQ(app().mem_shadow[0x4004], 0);  // outside the range: not fetched
  EXPECT_EQ(app().mem_shadow[0x4015], 0);

  // The expected dump is built from a separate shadow holding just the fetched bytes. Rows count
  // from the start address, not from a multiple of 16, so the range fills a single row.
  EXPECT_EQ(view(), "\n" + render_hex_dump(shadow_with(0x4005, want), 0x4005, 0x4014));
  EXPECT_EQ(lines_of(view()).size(), 2u);
  EXPECT_EQ(walker_last_fetch().received, 16u);
  EXPECT_FALSE(walker_last_fetch().ended_early);
  EXPECT_TRUE(session().poll_enabled());

  std::vector<std::string> expected = {
      "set_busy_cursor Memory|150", "progress_open Memory|Memory Display|Receiving data ...|bar",
      "set_busy_cursor Progress|150", "progress_close", "set_busy_cursor Memory|68"};
  std::vector<std::string> seen;
  // Other events, such as progress values, are left out; what matters here is that the progress
  // window opens and closes between the watch cursor and the arrow.
  for (const auto& e : rec_.events)
    if (e.starts_with("set_busy_cursor") || e.starts_with("progress_open") || e.starts_with("progress_close"))
      seen.push_back(e);
  EXPECT_EQ(seen, expected);
}

// The two views treat an empty range differently: the dump has no rows, while the disassembler
// emits one instruction before it stops.
TEST_F(WalkerTest, EndBelowStartAsksNothingAndShowsNoRows) {
  start_board();
  app().start_addr = 0x4010;
  app().end_addr = 0x4000;
  open_mem_window();
  EXPECT_EQ(md_requests(), 0);
  EXPECT_EQ(view(), "\n");

  rec_.views.clear();
  view_select(WalkerView::Disassembly, true);
  EXPECT_EQ(lines_of(view()).size(), 2u);  // the instruction at the start, and nothing more
  EXPECT_EQ(lines_of(view()).at(1).substr(0, 5), "4010 ");
}

TEST_F(WalkerTest, RangeEndingAtTopOfMemoryStopsThereWithoutWrapping) {
  start_board();
  poke_pattern(*board_, 0xFFE5, 0xFFFF);
  app().start_addr = 0xFFE5;
  app().end_addr = 0xFFFF;
  open_mem_window();

  // 0xFFFF - 0xFFE5 + 1 is 27, or 1b in hex, which makes one full row and one of 11 bytes.
  EXPECT_TRUE(board_->wait_received("md ffe5 1b\n", 0));
  std::vector<std::uint8_t> want = board_->memory(0xFFE5, 27);
  for (unsigned i = 0; i < 27; ++i) EXPECT_EQ(app().mem_shadow[0xFFE5 + i], want[i]) << i;
  EXPECT_EQ(app().mem_shadow[0x0000], 0);

  std::vector<std::string> rows = lines_of(view());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].substr(0, 5), "FFE5 ");
  EXPECT_EQ(rows[2].substr(0, 5), "FFF5 ");
  // The short last row keeps the character column where full rows have it.
  EXPECT_EQ(rows[1].size(), HEX_DUMP_ROW_WIDTH);
  // The character column starts at 56, after the address, the padded byte columns and a gap.
  // Eleven bytes then take 8 characters, a separator and 3 more, 68 in all.
  EXPECT_EQ(rows[2].size(), 56u + 8 + 1 + 3);
  EXPECT_EQ(rows[2].substr(54, 2), "  ");
}

TEST_F(WalkerTest, SwitchingViewsUsesTheShadowAndRefreshAsksAgain) {
  start_board();
  open_mem_window();
  EXPECT_EQ(md_requests(), 1);

  board_->poke(0x4000, 0x55);  // the board changes; only a fetch can see it
  rec_.views.clear();
  view_select(WalkerView::HexDump, false);  // the item switched off does nothing
  EXPECT_TRUE(view().empty());
  view_select(WalkerView::Disassembly, true);
  EXPECT_EQ(md_requests(), 1);
  // The board already holds 55 at this address, so the 00 proves that the line came from the
  // shadow.
  EXPECT_EQ(lines_of(view()).at(1), "4000 (00) NOP    ");

  rec_.views.clear();
  view_refresh();  // right after the first fetch, with no poll between them
  EXPECT_EQ(md_requests(), 2);
  EXPECT_EQ(lines_of(view()).at(1), "4000 (55) .BYTE 55");

  view_select(WalkerView::HexDump, true);  // back to the dump: still inside the fetched range
  EXPECT_EQ(md_requests(), 2);
}

// Without reload, the board is asked again only for a range that reaches outside the fetched one.
TEST_F(WalkerTest, FetchDecisionAsksOnlyForARangeOutsideTheFetchedOne) {
  start_board();
  poke_pattern(*board_, 0x3FF0, 0x403F);
  app().start_addr = 0x4010;
  app().end_addr = 0x401F;
  open_mem_window();
  ASSERT_EQ(board_->received(), "md 4010 10\n");
  struct Step {
    std::uint16_t start, end;
    const char* asked;  // "" when the shadow serves
  };
  // A request covers the whole new range and not just the missing part: 4000 to 401F asks for 20
  // hex bytes although the upper 16 are already in the shadow.
  const Step steps[] = {
      {0x4010, 0x401F, ""},           // the same range
      {0x4012, 0x401A, ""},           // inside it
      {0x4000, 0x401F, "md 4000 20\n"},  // starts below it
      {0x4000, 0x402F, "md 4000 30\n"},  // ends above it
      {0x3FF0, 0x402F, "md 3ff0 40\n"},  // both
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.start);
    // Without this, requests of earlier steps would still be in received() and the comparison
    // below would fail.
    board_->clear_received();
    do_disp_mem(st.start, st.end, WalkerView::HexDump, 0);
    if (*st.asked) { ASSERT_TRUE(board_->wait_received(st.asked, 3000)); }
    EXPECT_EQ(board_->received(), st.asked);
    // The bytes are checked after steps that asked nothing too, so a skipped fetch must still
    // leave the right data. The pattern poked above covers every range in the table.
    for (unsigned a = st.start; a <= st.end; ++a)
      ASSERT_EQ(app().mem_shadow[a], static_cast<std::uint8_t>(a * 7 + 3)) << a;
  }
}

TEST_F(WalkerTest, EveryDisplayFollowsThePreviousOneAfterAnEmptyLine) {
  start_offline();
  open_mem_window();
  view_select(WalkerView::Disassembly, true);
  std::string both = view();
  // The views are not cleared in between, so both texts stand one after the other, each with its
  // own leading newline.
  EXPECT_EQ(both, "\n" + render_hex_dump(app().mem_shadow, 0x4000, 0x40FF) + "\n" +
                      render_disassembly(app().mem_shadow, 0x4000, 0x40FF));
}

TEST_F(WalkerTest, ProgressOfA256ByteFetchStepsBySix) {
  start_board();
  open_mem_window();
  // The estimate is 255 / 16 = 15 lines and the step 100 / 15 = 6. Sixteen lines really come, so
  // the bar ends at 96 and does not reach 100.
  std::vector<int> want = {0};
  for (int p = 6; p <= 96; p += 6) want.push_back(p);
  EXPECT_EQ(rec_.progress_values, want);
}

// delta has two meanings. For a short range it is the percent added by each line (100 / 15 gives
// 6); for a long one it is the number of lines per percent (4095 / 100 gives 40), so 39 lines
// still show 0 and 80 show 2.
struct ProgressCase {
  std::uint16_t start, end;
  int no_of_lines, delta;
  int lines;
  int percent;  // after that many data lines
};

class FetchProgressTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(FetchProgressTest, EstimateAndPercentage) {
  const ProgressCase& c = GetParam();
  FetchProgress p(c.start, c.end);
  EXPECT_EQ(p.no_of_lines, c.no_of_lines);
  EXPECT_EQ(p.delta, c.delta);
  for (int i = 0; i < c.lines; ++i) p.line();
  EXPECT_EQ(p.percent, c.percent);
}

// The edges are a one-byte range, whose estimate of 0 lines is raised to 1; 4096 lines at 40 per
// percent, which would make 102 but stop at 100; and a reversed range, whose negative step leaves
// the percentage at 0.
INSTANTIATE_TEST_SUITE_P(Walker, FetchProgressTest,
                         ::testing::Values(ProgressCase{0x4000, 0x40FF, 15, 6, 16, 96},
                                           ProgressCase{0x0000, 0xFFFF, 4095, 40, 4096, 100},
                                           ProgressCase{0x0000, 0xFFFF, 4095, 40, 39, 0},
                                           ProgressCase{0x0000, 0xFFFF, 4095, 40, 80, 2},
                                           ProgressCase{0x4005, 0x4014, 1, 100, 2, 100},
                                           ProgressCase{0x4000, 0x4000, 1, 100, 1, 100},
                                           ProgressCase{0x4000, 0x4640, 100, 1, 17, 17},
                                           ProgressCase{0x4010, 0x4000, -1, -100, 3, 0}),
                         [](const auto& info) {
                           char name[48];
                           // The line count is part of the name because three cases share the
                           // range 0000 to FFFF and test names must be unique.
                           std::snprintf(name, sizeof name, "From%04XTo%04XAfter%dLines", info.param.start,
                                         info.param.end, info.param.lines);
                           return std::string(name);
                         });

struct ShortAnswer {
  // Also used as the test name, so letters and digits only.
  const char* name;
  const char* tail;  // what follows the three whole rows
};

// WalkerTest already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ShortAnswerTest : public WalkerTest, public ::testing::WithParamInterface<ShortAnswer> {};

TEST_P(ShortAnswerTest, IsReportedAndTheRestKeepsTheOldShadow) {
  start_peer();
  // do_disp_mem is called directly below, so the window is created here; open_mem_window would
  // zero the shadow and run a fetch of its own.
  ASSERT_TRUE(rec_.create_window(Win::Memory));
  // A filler that differs from the bytes the three rows deliver, so old and fetched contents can
  // be told apart.
  app().mem_shadow.fill(0xEE);
  app().start_addr = 0x4005;
  app().end_addr = 0x40FF;
  // Four lines before the rows, three whole rows, then the tail of the case.
  answer_next_request(std::string("md 4005 fb\r\n\r\nmemory display\r\n"
                         "addr   0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F\r\n"
                         "4005: 05 06 07  08 09 0A 0B 0C 0D 0E 0F\r\n"
                         "4010: 10 11 12 13 14 15 16 17  18 19 1A 1B 1C 1D 1E 1F\r\n"
                         "4020: 20 21 22 23 24 25 26 27  28 29 2A 2B 2C 2D 2E 2F\r\n") +
             GetParam().tail);
  // The answer must be armed before this call, which sends the request and waits for the reply
  // before it returns.
  do_disp_mem(0x4005, 0x40FF, WalkerView::HexDump, 1);

  EXPECT_EQ(peer_read(), "md 4005 fb\n");
  for (unsigned a = 0x4005; a < 0x4030; ++a) EXPECT_EQ(app().mem_shadow[a], a & 0xFF) << a;
  // In the half-row case 30 and 31 did arrive, but a line without its end is not stored, so 4030
  // and 4031 keep EE as well.
  for (unsigned a = 0x4030; a <= 0x40FF; ++a) ASSERT_EQ(app().mem_shadow[a], 0xEE) << a;
  // Row 4000 gives 11 bytes from 4005 on and the next two give 16 each, 43 in all; 4005 to 40FF is
  // 251.
  EXPECT_EQ(rec_.status, "Memory Display: received 43 of 251 bytes");
  EXPECT_TRUE(walker_last_fetch().ended_early);
  EXPECT_TRUE(session().poll_enabled());
  EXPECT_FALSE(rec_.progress_open_now);
  // The rest of the range is still shown, from the shadow.
  EXPECT_EQ(lines_of(view()).back().substr(0, 8), "40F5  EE");

  // A complete fetch takes the warning back.
  answer_next_request(
      "md 4005 10\r\n\r\nmemory display\r\naddr\r\n"
      "4005: 15 16 17  18 19 1A 1B 1C 1D 1E 1F\r\n"
      "4010: 20 21 22 23 24\r\n\r\n# ");
  do_disp_mem(0x4005, 0x4014, WalkerView::HexDump, 1);
  EXPECT_EQ(app().mem_shadow[0x4005], 0x15);
  EXPECT_EQ(app().mem_shadow[0x4014], 0x24);
  EXPECT_FALSE(walker_last_fetch().ended_early);
  EXPECT_EQ(rec_.status, "Connected");
}

// The first case sends no prompt, so the fetch has to give up on silence; in the second the prompt
// comes before the range is complete.
INSTANTIATE_TEST_SUITE_P(Walker, ShortAnswerTest,
                         ::testing::Values(ShortAnswer{"HalfARowThenSilence", "4030: 30 31 3"},
                                           ShortAnswer{"TheAnswerEndsEarly", "\r\n# "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WalkerTest, TraceTexts) {
  start_board();
  app().debug = 1;
  app().start_addr = 0x4005;
  app().end_addr = 0x4014;
  testing::internal::CaptureStdout();
  open_mem_window();
  view_select(WalkerView::Disassembly, true);
  view_refresh();
  disp_mem();
  std::string out = testing::internal::GetCapturedStdout();

  // mode is 0 for the dump and 1 for disassembly. Opening and refreshing pass reload=1, while a
  // change of view passes 0.
  std::vector<std::string> in_order = {
      "do_disp_mem()\n",
      "do_disp_mem(): start=0x4005, end=0x4014, mode=0, reload=1\n",
      "do_disp_mem(): sending cmd \"md 4005 10\"\n",
      "do_display(): no_of_lines=1, delta=100\n",
      "view_select(): dmode=1\n",
      "do_disp_mem(): start=0x4005, end=0x4014, mode=1, reload=0\n",
      "view_refresh()\n",
      "do_disp_mem(): start=0x4005, end=0x4014, mode=1, reload=1\n",
      "disp_mem()\n",
      "do_disp_mem()\n",
  };
  // Each search starts after the previous match, so a text listed twice, such as "do_disp_mem()",
  // needs two occurrences, and other output may stand between them.
  std::size_t at = 0;
  for (const auto& t : in_order) {
    std::size_t found = out.find(t, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << t << "in:\n" << out;
    at = found + t.size();
  }
}
