/*
 * Drives the register window with no display, checking what a recording front end was told against
 * a register dump. Parameterised cases pass dump text straight to fill_cpu_regs() and look at one
 * field each. The later tests go through disp_cpu_reg(), with either a virtual board or a
 * pseudo-terminal on which the test plays the board, so they also cover the request sent, the
 * status afterwards and polling being on again.
 */
#include "core/inspect/registers.h"
#include "core_reset.h"

#include <gtest/gtest.h>

#include <ostream>

#include "run_control_fixture.h"

namespace {

using Registers = BoardTest;

// Gives each field its placeholder, so a test can tell a field left alone (still "$XX" or "X")
// from one that was cleared or filled. The status register row is skipped because that register is
// shown through its flag boxes.
void preset_initial_texts(RecordingFrontend& rec) {
  for (const auto& row : REGISTER_ROWS)
    if (!row.status_register) rec.fields[row.field] = std::string(REGISTER_INITIAL_TEXT);
  for (const auto& flag : FLAG_BOXES) rec.fields[flag.field] = std::string(FLAG_INITIAL_TEXT);
}

struct LineCase {
  const char* name;
  std::string dump;  // what follows the header line
  Field field;
  const char* expected;  // the field's text afterwards
};

// Test names and failure messages show the case's name.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class FillFromText : public BoardTest, public testing::WithParamInterface<LineCase> {};

// No port is open: a fill that went to the port would fail.
TEST_P(FillFromText, ShowsTheTextFromTheDollar) {
  const LineCase& c = GetParam();
  preset_initial_texts(*rec);
  rec->windows.insert(Win::Registers);
  Exchange answer;
  EXPECT_EQ(fill_cpu_regs(answer, c.dump), 0);
  EXPECT_EQ(field(c.field), c.expected);
}

// Swaps one line of an otherwise valid dump. The index counts from 0 in dump order (PC, IR, ACC,
// SR, X, SP, IV), so 3 is SR and 5 is SP. The old line goes together with its newline, so the
// replacement must bring its own or it would run into the next one.
std::string with_line(int index, const std::string& line) {
  std::string d = dump_lines("4000", "00", "00", "00", "0000", "EFF0", "0000");
  std::size_t at = 0;
  for (int i = 0; i < index; ++i) at = d.find('\n', at) + 1;
  std::size_t end = d.find('\n', at) + 1;
  return d.substr(0, at) + line + d.substr(end);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FillFromText,
    testing::Values(
        LineCase{"pc", dump_lines("4ABC", "00", "00", "00", "0000", "EFF0", "0000"), Field::Pc, "$4ABC"},
        LineCase{"text_after_digits", with_line(0, "PC  = $4000 (RAM)\r\n"), Field::Pc, "$4000 (RAM)"},
        LineCase{"no_dollar_keeps_text", with_line(2, "ACC = 12\r\n"), Field::Acc, "$XX"},
        LineCase{"lf_only_line_keeps_cr_rule", with_line(5, "SP  = $EF00\rjunk\n"), Field::Sp, "$EF00"},
        LineCase{"sr_13_i", with_line(3, "SR  = $13\r\n"), Field::FlagI, "1"},
        LineCase{"sr_13_o", with_line(3, "SR  = $13\r\n"), Field::FlagO, "0"},
        LineCase{"sr_13_n", with_line(3, "SR  = $13\r\n"), Field::FlagN, "0"},
        LineCase{"sr_13_z", with_line(3, "SR  = $13\r\n"), Field::FlagZ, "1"},
        LineCase{"sr_13_c", with_line(3, "SR  = $13\r\n"), Field::FlagC, "1"},
        LineCase{"sr_e0_i", with_line(3, "SR  = $E0\r\n"), Field::FlagI, "0"},
        LineCase{"sr_e0_c", with_line(3, "SR  = $E0\r\n"), Field::FlagC, "0"},
        LineCase{"sr_no_digits", with_line(3, "SR  = $zz\r\n"), Field::FlagZ, "0"},
        LineCase{"sr_no_dollar_keeps_flags", with_line(3, "SR  = 13\r\n"), Field::FlagI, "X"},
        LineCase{"iv", dump_lines("4000", "00", "00", "00", "0000", "EFF0", "ABCD"), Field::Iv, "$ABCD"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST_F(Registers, FillTracesEveryValue) {
  rec->windows.insert(Win::Registers);
  app().debug = 1;
  testing::internal::CaptureStdout();
  Exchange answer;
  int r = fill_cpu_regs(answer, dump_lines("4000", "12", "34", "13", "BEEF", "EFF0", "0000"));
  std::string trace = testing::internal::GetCapturedStdout();
  app().debug = 0;
  EXPECT_EQ(r, 0);
  EXPECT_EQ(trace, "fill_cpu_regs()\nPC =$4000\nIR =$12\nACC=$34\nSR =13\nX  =$BEEF\nSP =$EFF0\nIV =$0000\n");
  // Seven registers advance the bar by 100 / 7 = 14 in whole numbers, so it ends at 98, not 100.
  EXPECT_EQ(rec->progress_values, (std::vector<int>{0, 14, 28, 42, 56, 70, 84, 98}));
}

TEST_F(Registers, MenuCommandFillsFromAFreshDumpAndRefillsTheSameWindow) {
  start_board();
  open_and_reset(board->slave_path());
  CpuRegisters regs;
  regs.pc = 0x4444;
  regs.acc = 0x21;
  regs.sr = 0x05;
  regs.iv = 0x0102;
  board->set_registers(regs);
  // Drops what opening and resetting sent, so the exact comparison below sees the register request
  // alone.
  board->clear_received();
  disp_cpu_reg();
  EXPECT_EQ(board->received(), "rdump\n");
  expect_fields_show(regs);
  EXPECT_EQ(rec->status, "Reset");

  regs.pc = 0x4555;
  // In the five flag bits $1A (1 1010) is the complement of $05 (0 0101), so a flag left over from
  // the first fill would show.
  regs.sr = 0x1A;
  board->set_registers(regs);
  disp_cpu_reg();
  expect_fields_show(regs);
  EXPECT_EQ(count_events("create_window Registers"), 1u);
  EXPECT_TRUE(session().poll_enabled());
}

// A dump cut short is not shown as complete: what arrived is shown, the rest is cleared.
TEST_F(Registers, DumpCutShortAfterTwoLinesClearsTheRestAndSaysSo) {
  PtyPair pty;
  open_pty(pty);
  // In state Reset the request goes out directly; otherwise "xy" would be sent first, as in the
  // last test.
  set_status(BoardState::Reset);
  rec->windows.insert(Win::Registers);
  preset_initial_texts(*rec);
  pty.send_later({{100, "rdump\r\n\r\nregister dump\r\nPC  = $1234\r\nIR  = $56\r\n"}});
  disp_cpu_reg();
  EXPECT_EQ(pty.received(), "rdump\n");
  EXPECT_EQ(field(Field::Pc), "$1234");
  EXPECT_EQ(field(Field::Ir), "$56");
  for (Field f : {Field::Acc, Field::X, Field::Sp, Field::Iv, Field::FlagI, Field::FlagO, Field::FlagN,
                  Field::FlagZ, Field::FlagC})
    EXPECT_EQ(field(f), "") << static_cast<int>(f);
  EXPECT_EQ(app().board_state, BoardState::NotConnected);
  EXPECT_EQ(rec->status, "Not connected: register dump cut short, 2 of 7 registers received");
  EXPECT_FALSE(rec->progress_open_now);
  EXPECT_EQ(rec->events_starting("set_busy_cursor Registers").back(), "set_busy_cursor Registers|68");
  EXPECT_TRUE(session().poll_enabled());
  EXPECT_TRUE(rec->events_starting("message_box").empty());
}

TEST_F(Registers, NoDumpHeaderLeavesTheWindowAlone) {
  PtyPair pty;
  open_pty(pty);
  set_status(BoardState::Reset);
  pty.send_later({{100, "rdump\r\nunknown command\r\n# "}});
  disp_cpu_reg();
  EXPECT_EQ(rec->status, "Not connected");
  EXPECT_TRUE(rec->events_starting("progress_open").empty());
  // No placeholders were preset here, so an empty map proves that no field was written, not even
  // cleared.
  EXPECT_TRUE(rec->fields.empty());
  EXPECT_TRUE(session().poll_enabled());
}

TEST_F(Registers, NotConnectedAndNoBoardSendsNoRequest) {
  PtyPair pty;
  open_pty(pty);
  disp_cpu_reg();
  // Only the connection probe goes out. It gets no answer, so neither "rdump" nor a window may
  // follow.
  EXPECT_EQ(pty.received(), "xy\n");
  EXPECT_TRUE(rec->events_starting("create_window").empty());
}

}  // namespace
