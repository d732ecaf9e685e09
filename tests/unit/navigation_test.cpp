/*
 * Drives the memory window's jump commands and the address dialog, then compares the range, the
 * view, the fetch requests and the displayed text with what each case expects. Handlers and tests
 * share the state behind app(): start_addr, end_addr, dmode and the mem_shadow copy of board
 * memory. Ranges include both ends, so 0x4000 to 0x40FF is 256 bytes. A test first chooses its far
 * end (offline, simulated board or scripted peer), then makes the window, and only then calls the
 * handler. Tests that look for one fetch or display clear the recorded data or count requests from
 * the window's opening on.
 */
#include "core/inspect/navigation.h"
#include "core_reset.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/handlers.h"
#include "core/inspect/walker.h"
#include "walker_fixture.h"

namespace {

void start_offline() {
    ::go_offline();
  app().board_state = BoardState::Offline;
}

// The first line of the last display (after its leading empty line).
std::string last_display_first_line(const std::string& view) {
  std::size_t sep = view.rfind("\n\n");
  // With no blank line in the text there is at most one display, which begins with a single
  // newline. For "\n0000 AA\n" the next newline is at 8, so 7 characters from position 1 are
  // taken: "0000 AA". Other text gives an empty string.
  if (sep == std::string::npos) return view.starts_with("\n") ? view.substr(1, view.find('\n', 1) - 1) : "";
  std::size_t from = sep + 2;
  // When no newline follows, find gives npos and the count stays huge, so substr simply runs to
  // the end of the text.
  return view.substr(from, view.find('\n', from) - from);
}

std::string hex4(unsigned v) {
  char buf[8];
  // The mask limits the value to four digits, which fit the buffer with their terminator: 0x21
  // becomes "0021".
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
  return buf;
}

void poke_top(VirtualBoard& board) {
  // The counter must be wider than 16 bits: a 16-bit one would wrap from 0xFFFF to 0 and the loop
  // would never end. Address 0xFFF0 gets 0xA0 and 0xFFFF gets 0xAF.
  for (unsigned a = 0xFFF0; a <= 0xFFFF; ++a)
    board.poke(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(0xA0 + (a & 0xF)));
}

}  // namespace

class NavigationTest : public WalkerTest {
 protected:
  void SetUp() override {
    WalkerTest::SetUp();
    // The window's radio item runs view_select as a click would.
    rec_.on_select_walker_view = [](WalkerView view) { view_select(view, true); };
  }
};

TEST_F(NavigationTest, RomThenRamKeepsTheLength) {
  start_offline();
  open_mem_window();
  goto_rom();
  EXPECT_EQ(app().start_addr, 0x0000);
  EXPECT_EQ(app().end_addr, 0x00FF);
  EXPECT_EQ(last_display_first_line(view()).substr(0, 5), "0000 ");
  goto_ram();
  EXPECT_EQ(app().start_addr, 0x4000);
  EXPECT_EQ(app().end_addr, 0x40FF);

  // A range of another length shows that the length is taken from the current range: 0x402F -
  // 0x4010 is 0x1F, so from 0x0000 the end becomes 0x001F.
  app().start_addr = 0x4010;
  app().end_addr = 0x402F;
  goto_rom();
  EXPECT_EQ(app().end_addr, 0x001F);
}

TEST_F(NavigationTest, MovesThatKeepTheLengthFetchOnlyOutsideTheFetchedRange) {
  start_board();
  app().start_addr = 0x0000;
  app().end_addr = 0x40FF;
  open_mem_window();
  // Opening the window fetches the whole range once; the later counts are measured against this
  // one request.
  EXPECT_EQ(md_requests(), 1);
  app().end_addr = 0x00FF;
  goto_ram();  // $4000-$40FF lies inside what was fetched
  EXPECT_EQ(md_requests(), 1);
  app().start_addr = 0x4100;
  app().end_addr = 0x41FF;
  goto_rom();  // $0000-$00FF too
  EXPECT_EQ(md_requests(), 1);
  // Start is still 0x0000 after the last jump, so the range now ends at 0x4FFF, past the fetched
  // end 0x40FF, and a second request is needed.
  app().end_addr = 0x4FFF;
  goto_rom();  // $0000-$0EFF is not
  EXPECT_EQ(md_requests(), 2);
}

// first_row is both the address expected at the start of the dump and the suffix of the test's
// name.
struct FixedAreaCase {
  void (*handler)();
  std::int32_t start, end;
  const char* first_row;
};

class FixedAreaTest : public NavigationTest, public ::testing::WithParamInterface<FixedAreaCase> {};

TEST_P(FixedAreaTest, SwitchesTheRadioPairToHexDump) {
  const FixedAreaCase& c = GetParam();
  start_offline();
  open_mem_window();
  // Starting from the disassembler makes the switch to hex dump visible; the clear that follows
  // drops events recorded so far, leaving those of the handler.
  view_select(WalkerView::Disassembly, true);
  rec_.clear();
  c.handler();
  EXPECT_EQ(rec_.events_starting("select_walker_view"), std::vector<std::string>{"select_walker_view 0"});
  EXPECT_EQ(app().dmode, WalkerView::HexDump);
  EXPECT_EQ(app().start_addr, c.start);
  EXPECT_EQ(app().end_addr, c.end);
  EXPECT_EQ(
      last_display_first_line(view()),
      std::string(c.first_row) + "  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  ........ ........");
}

INSTANTIATE_TEST_SUITE_P(Navigation, FixedAreaTest,
                         ::testing::Values(FixedAreaCase{goto_input_ports, 0xF000, 0xF01F, "F000"},
                                           FixedAreaCase{goto_output_ports, 0xF020, 0xF03F, "F020"},
                                           FixedAreaCase{goto_monitor_ram, 0xFE00, 0xFFFF, "FE00"}),
                         [](const auto& info) { return std::string("At") + info.param.first_row; });

struct StackCase {
  std::uint16_t sp;
  std::int32_t start, end;  // the range before
  std::int32_t want_end;
  const char* request;  // nullptr: nothing to fetch
};

class StackTest : public NavigationTest, public ::testing::WithParamInterface<StackCase> {};

TEST_P(StackTest, RangeFromTheStackPointerWithTheEndCutAtF000) {
  const StackCase& c = GetParam();
  start_board();
  // The registers are read, changed and written back so that only SP differs from the board's own
  // values.
  CpuRegisters regs = board_->registers();
  regs.sp = c.sp;
  board_->set_registers(regs);
  open_mem_window();
  app().start_addr = c.start;
  app().end_addr = c.end;
  // Drops the requests made by opening the window; otherwise the check that "rdump" comes first
  // would look at the wrong bytes.
  board_->clear_received();
  app().debug = 1;
  testing::internal::CaptureStdout();
  goto_stack();
  std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(app().start_addr, c.sp);
  EXPECT_EQ(app().end_addr, c.want_end);
  EXPECT_EQ(board_->received().substr(0, 6), "rdump\n");
  if (c.request != nullptr) {
    EXPECT_TRUE(board_->wait_received(c.request, 0)) << board_->received();
  }
  char sp_trace[40];
  std::snprintf(sp_trace, sizeof sp_trace, "goto_stack(): SP=0x%4.4x\n", c.sp);
  EXPECT_NE(out.find(sp_trace), std::string::npos) << out;
  EXPECT_TRUE(session().poll_enabled());
  std::vector<std::uint8_t> want = board_->memory(c.sp, 1);
  // The shadow can match the board only where a fetch took place, so the case without a request
  // skips this comparison.
  if (c.request != nullptr) {
    EXPECT_EQ(app().mem_shadow[c.sp], want[0]);
  }
}

// The old length is kept from SP on, then the end is cut. SP 0xEFF0 with length 0x100 would end at
// 0xF0EF, is cut to 0xF000 and leaves 0x11 bytes to request. With SP 0xF800 the cut end lies below
// the start, so nothing is requested.
INSTANTIATE_TEST_SUITE_P(Navigation, StackTest,
                         ::testing::Values(StackCase{0xEFF0, 0x4000, 0x40FF, 0xF000, "md eff0 11\n"},
                                           StackCase{0x4800, 0x4000, 0x40FF, 0x48FF, "md 4800 100\n"},
                                           StackCase{0xEF00, 0x4000, 0x400F, 0xEF0F, "md ef00 10\n"},
                                           StackCase{0xF800, 0x4000, 0x40FF, 0xF000, nullptr}),
                         [](const auto& info) {
                           return "SP" + hex4(info.param.sp) + "End" + hex4(info.param.want_end);
                         });

TEST_F(NavigationTest, StackAndProgramCounterOffline) {
  start_offline();
  open_mem_window();
  goto_stack();
  EXPECT_EQ(app().start_addr, 0xEFF0);
  EXPECT_EQ(app().end_addr, 0xF000);
  EXPECT_EQ(last_display_first_line(view()).substr(0, 5), "EFF0 ");

  rec_.clear();
  // The stack jump left a range of only 0x11 bytes, yet 256 bytes are expected here: this jump
  // sets its own length instead of keeping the current one.
  goto_pc();
  EXPECT_EQ(app().start_addr, 0x4000);
  EXPECT_EQ(app().end_addr, 0x40FF);
  EXPECT_EQ(app().dmode, WalkerView::HexDump);  // the current view
  EXPECT_TRUE(rec_.events_starting("select_walker_view").empty());
  EXPECT_EQ(last_display_first_line(view()).substr(0, 5), "4000 ");
}

TEST_F(NavigationTest, ProgramCounterSwitchesToTheDisassembler) {
  start_board();
  // One instruction of three bytes: the opcode 0x91, then its address with the high byte first,
  // shown below as LDA [4000].
  board_->poke(0x4123, 0x91);
  board_->poke(0x4124, 0x40);
  board_->poke(0x4125, 0x00);
  CpuRegisters regs = board_->registers();
  regs.pc = 0x4123;
  board_->set_registers(regs);
  open_mem_window();
  app().debug = 1;
  testing::internal::CaptureStdout();
  goto_pc();
  std::string out = testing::internal::GetCapturedStdout();

  EXPECT_NE(out.find("goto_pc(): PC=0x4123\n"), std::string::npos) << out;
  EXPECT_EQ(app().start_addr, 0x4123);
  // 256 bytes from the program counter: 0x4123 + 0xFF is 0x4222.
  EXPECT_EQ(app().end_addr, 0x4222);
  EXPECT_EQ(app().dmode, WalkerView::Disassembly);
  EXPECT_EQ(rec_.events_starting("select_walker_view"), std::vector<std::string>{"select_walker_view 1"});
  EXPECT_TRUE(board_->wait_received("md 4123 100\n", 0));
  EXPECT_EQ(last_display_first_line(view()), "4123 (91) LDA    [4000]");
  EXPECT_TRUE(session().poll_enabled());
}

TEST_F(NavigationTest, NoRegisterDumpLeavesTheRangeAndTheViewAlone) {
  start_peer();
  // The window is made directly through the recorder, so nothing has been displayed or requested
  // before the handler runs, and the peer's first input is the register request.
  ASSERT_TRUE(rec_.create_window(Win::Memory));
  auto t0 = std::chrono::steady_clock::now();
  goto_stack();
  auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(peer_read(), "rdump\n");
  EXPECT_EQ(app().start_addr, 0x4000);
  EXPECT_EQ(app().end_addr, 0x40FF);
  EXPECT_TRUE(view().empty());
  EXPECT_TRUE(session().poll_enabled());
  EXPECT_LT(waited, std::chrono::seconds(10));  // the marker wait has a bound
}

TEST_F(NavigationTest, RegisterLinesWithoutDollarChangeNothing) {
  start_peer();
  ASSERT_TRUE(rec_.create_window(Win::Memory));
  // A complete dump up to the prompt, but its values lack the dollar sign, so the handlers find no
  // register value to use.
  const std::string dump =
      "\r\nCPU register dump\r\nPC  = 4123\r\nIR  = 00\r\nACC = 00\r\nSR  = 00\r\nX   = 0000\r\n"
      "SP  = EFF0\r\nIV  = 0000\r\nflags\r\n# ";
  // The answer is arranged before the call because the handler waits for it before returning. It
  // serves one request, so it is arranged again for the second handler.
  answer_next_request(dump);
  goto_pc();
  EXPECT_EQ(app().start_addr, 0x4000);
  EXPECT_EQ(app().dmode, WalkerView::HexDump);
  EXPECT_TRUE(rec_.events_starting("select_walker_view").empty());

  answer_next_request(dump);
  goto_stack();
  EXPECT_EQ(app().start_addr, 0x4000);
  EXPECT_EQ(app().end_addr, 0x40FF);
  EXPECT_TRUE(view().empty());
  EXPECT_TRUE(session().poll_enabled());
}

// In the codes used here the low digit is 1 to accept and 2 to cancel; the high digit picks the
// field: 0 start, 1 end, 2 length.
struct SetAddressCase {
  int code;
  const char* text;
  std::int32_t want_start, want_end;
  bool displays;
};

class SetAddressTest : public NavigationTest, public ::testing::WithParamInterface<SetAddressCase> {};

TEST_P(SetAddressTest, ActionCodes) {
  const SetAddressCase& c = GetParam();
  start_offline();
  open_mem_window();
  rec_.views.clear();
  app().debug = 1;
  testing::internal::CaptureStdout();
  set_address(c.code, c.text);
  std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(app().start_addr, c.want_start);
  EXPECT_EQ(app().end_addr, c.want_end);
  EXPECT_EQ(!view().empty(), c.displays);
  char data[40];
  std::snprintf(data, sizeof data, "set_address(): data=0x%2.2x\n", c.code);
  // rfind with position 0 can match only at the very beginning, so this line must be the first
  // trace, even for Cancel.
  EXPECT_EQ(out.rfind(data, 0), 0u) << out;
  char range[80];
  std::snprintf(range, sizeof range, "set_address(): start_addr=0x%4.4x, end_addr=0x%4.4x\n",
                static_cast<unsigned>(c.want_start), static_cast<unsigned>(c.want_end));
  EXPECT_EQ(out.find(range) != std::string::npos, c.displays) << out;
}

// A length of hex 100 gives the end 0x4000 + 0x100 - 1 = 0x40FF, while a new start takes the old
// length along. Codes repeat, so the row index keeps the test names unique.
INSTANTIATE_TEST_SUITE_P(
    Navigation, SetAddressTest,
    ::testing::Values(SetAddressCase{0x21, "100", 0x4000, 0x40FF, true},   // 256 bytes
                      SetAddressCase{0x21, "0", 0x4000, 0x3FFF, true},     // no bytes: end below start
                      SetAddressCase{0x01, "5000", 0x5000, 0x50FF, true},  // the range moves
                      SetAddressCase{0x01, "xyz", 0x0000, 0x00FF, true},   // no hex digits: 0
                      SetAddressCase{0x11, "4fff", 0x4000, 0x4FFF, true},
                      SetAddressCase{0x11, "1ffff", 0x4000, 0x1FFFF, true},  // stored as typed
                      SetAddressCase{0x02, "5000", 0x4000, 0x40FF, false},   // Cancel
                      SetAddressCase{0x12, "1234", 0x4000, 0x40FF, false},
                      SetAddressCase{0x22, "10", 0x4000, 0x40FF, false}),
    [](const auto& info) { return "Code" + hex4(info.param.code) + "Row" + std::to_string(info.index); });

TEST_F(NavigationTest, AddressRangeOfZeroShowsNoRows) {
  start_offline();
  open_mem_window();
  rec_.views.clear();
  set_address(0x21, "0");
  EXPECT_EQ(view(), "\n");
}

TEST_F(NavigationTest, DialogStartsWithTheFieldsValue) {
  app().start_addr = 0x4010;
  app().end_addr = 0x402F;
  EXPECT_EQ(address_dialog_value(0), 0x4010);
  EXPECT_EQ(address_dialog_value(1), 0x402F);
  // The length counts both ends: 0x402F - 0x4010 + 1 is 0x20.
  EXPECT_EQ(address_dialog_value(2), 0x20);
}

TEST_F(NavigationTest, TypedAddressesOutsideMemoryAreFetchedAndShownByTheirLow16Bits) {
  start_board();
  poke_top(*board_);
  open_mem_window();
  // The end is set first to make the range 16 bytes long; the new start then carries that length
  // to 0x1FFF0-0x1FFFF.
  set_address(0x11, "400F");
  set_address(0x01, "1FFF0");  // as typed, above the address space
  EXPECT_EQ(app().start_addr, 0x1FFF0);
  EXPECT_EQ(app().end_addr, 0x1FFFF);
  EXPECT_TRUE(board_->wait_received("md fff0 10\n", 0)) << board_->received();
  EXPECT_EQ(app().mem_shadow[0xFFF0], 0xA0);
  EXPECT_EQ(app().mem_shadow[0xFFFF], 0xAF);
  EXPECT_EQ(last_display_first_line(view()).substr(0, 8), "FFF0  A0");

  rec_.views.clear();
  set_address(0x01, "FFFFFFF0");  // a negative value as typed: still $FFF0-$FFFF, from the shadow
  EXPECT_EQ(app().start_addr, -16);
  EXPECT_EQ(app().end_addr, -1);
  // One request came from opening the window and one from the move before; the low 16 bits are the
  // same now, so no third one is sent.
  EXPECT_EQ(md_requests(), 2);
  EXPECT_EQ(last_display_first_line(view()).substr(0, 8), "FFF0  A0");
}
