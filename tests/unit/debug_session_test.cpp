// The debugger's session against an in-process virtual board, through the recording front end:
// what a step, a refresh or an unasked dump marks as changed; the line at the program counter;
// the runs of steps (Step N, Run to Address) and where they stop; the trace's rows and reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/handlers.h"
#include "core/inspect/io_ports.h"
#include "core/inspect/registers.h"
#include "core/inspect/step_trace.h"
#include "core/inspect/stepping.h"
#include "core/inspect/walker.h"
#include "run_control_fixture.h"
#include "temp_dir.h"

namespace {

const std::set<Field> REGISTER_FIELDS = {Field::Pc,    Field::Ir,    Field::Acc,   Field::X,
                                         Field::Sp,    Field::Iv,    Field::FlagI, Field::FlagO,
                                         Field::FlagN, Field::FlagZ, Field::FlagC};

void poke_all(VirtualBoard& b, std::uint16_t at, const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) b.poke(static_cast<std::uint16_t>(at + i), bytes[i]);
}

void load_led_counter(VirtualBoard& b) {
  const std::string text = file_text(std::string(TRELLIQ_SOURCE_DIR) + "/examples/led_counter.ram");
  for (const auto& [addr, value] : ram_data_bytes(text))
    b.poke(static_cast<std::uint16_t>(addr), static_cast<std::uint8_t>(value));
}

std::size_t step_bytes(const VirtualBoard& b) {
  const std::string r = b.received();
  return static_cast<std::size_t>(std::count(r.begin(), r.end(), '\x01'));
}

class DebugSession : public BoardTest {
 protected:
  // The fields the last fill marked as changed; every field of the window got a mark.
  std::set<Field> marked(const std::set<Field>& fields = REGISTER_FIELDS) const {
    std::set<Field> out;
    for (Field f : fields) {
      auto it = rec->marks.find(f);
      EXPECT_NE(it, rec->marks.end()) << "no mark for field " << static_cast<int>(f);
      if (it != rec->marks.end() && it->second) out.insert(f);
    }
    return out;
  }

  // The text of view line n of the listing last appended to the walker (counted from its empty line).
  std::string listing_line(std::size_t n) const {
    const std::string& all = rec->views.at(View::Memory);
    const std::size_t start = all.rfind("\n\n") == std::string::npos ? 0 : all.rfind("\n\n") + 1;
    std::istringstream lines(all.substr(start));
    std::string line;
    for (std::size_t i = 0; i <= n && std::getline(lines, line); ++i) {
    }
    return line;
  }

  static std::string capture_trace(const std::function<void()>& f) {
    app().debug = 1;
    ::testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    std::string out = ::testing::internal::GetCapturedStdout();
    app().debug = 0;
    return out;
  }
};

// --- what a fill marks

TEST_F(DebugSession, AStepThatChangesOnlyThePcMarksOnlyThePc) {
  start_reset_board();  // memory cleared: NOPs, and IR holds 00 as a NOP leaves it
  disp_cpu_reg();
  EXPECT_EQ(marked(), std::set<Field>{}) << "a window opened afresh marks nothing";
  do_step();
  EXPECT_EQ(field(Field::Pc), "$4001");
  EXPECT_EQ(marked(), std::set<Field>{Field::Pc});
}

TEST_F(DebugSession, ARefreshWithNothingChangedMarksNothing) {
  start_reset_board();
  disp_cpu_reg();
  do_step();
  ASSERT_EQ(marked(), std::set<Field>{Field::Pc});
  refresh_cpu_regs();
  EXPECT_EQ(marked(), std::set<Field>{}) << "the PC's mark of the step goes with the refresh";
}

TEST_F(DebugSession, TheFlagsThatChangeAreMarkedEachOnItsOwn) {
  start_reset_board();
  disp_cpu_reg();
  CpuRegisters r = board->registers();
  r.sr = 0x15;  // I, N and C set; O and Z stay clear
  r.acc = 0x42;
  board->set_registers(r);
  refresh_cpu_regs();
  EXPECT_EQ(marked(), (std::set<Field>{Field::FlagI, Field::FlagN, Field::FlagC, Field::Acc}));
  r.sr = 0x17;  // Z as well
  board->set_registers(r);
  refresh_cpu_regs();
  EXPECT_EQ(marked(), std::set<Field>{Field::FlagZ});
}

TEST_F(DebugSession, ADumpTheBoardSendsUnaskedIsMarkedAgainstTheWindow) {
  start_reset_board();
  disp_cpu_reg();
  CpuRegisters r = board->registers();
  r.x = 0x1234;
  board->set_registers(r);
  rec->marks.clear();
  board->command("regdump");
  ASSERT_TRUE(poll_until([&] { return field(Field::X) == "$1234"; }));
  EXPECT_EQ(marked(), std::set<Field>{Field::X});
}

TEST_F(DebugSession, AWindowBuiltAgainComparesWithNothing) {
  start_reset_board();
  disp_cpu_reg();
  rec->windows.erase(Win::Registers);  // closed
  CpuRegisters r = board->registers();
  r.pc = 0x4321;
  board->set_registers(r);
  disp_cpu_reg();
  EXPECT_EQ(field(Field::Pc), "$4321");
  EXPECT_EQ(marked(), std::set<Field>{});
}

TEST_F(DebugSession, OfflineTextsAreNoValues) {
  ::go_offline();
  open_and_reset("");
  disp_cpu_reg();
  disp_cpu_reg();
  EXPECT_EQ(marked(), std::set<Field>{});
  EXPECT_TRUE(app().shown.registers.empty());
  EXPECT_EQ(app().shown.pc, std::nullopt);
}

TEST_F(DebugSession, TheIoRefreshMarksTheRegistersThatHoldAnotherValue) {
  start_reset_board();
  disp_io();
  std::set<Field> io_fields;
  for (const IoRegister& reg : IO_REGISTERS) io_fields.insert(reg.field);
  EXPECT_EQ(marked(io_fields), std::set<Field>{});
  board->poke(0xF032, 0x5A);
  fill_io_ports();  // the window's Refresh
  EXPECT_EQ(field(Field::IoLeds), "$5A");
  // The keypad's text shows its previous value too ("$00/$FF", then "$00/$00"): no change of it.
  EXPECT_EQ(marked(io_fields), std::set<Field>{Field::IoLeds});
  fill_io_ports();
  EXPECT_EQ(marked(io_fields), std::set<Field>{});
}

TEST_F(DebugSession, AListingMarksTheBytesThatDifferFromTheFetchBefore) {
  start_reset_board();
  open_mem_window();
  EXPECT_TRUE(rec->view_spans[View::Memory].empty()) << "the first fetch has nothing to differ from";
  board->poke(0x4003, 0xAB);
  board->poke(0x4012, 0xCD);
  view_refresh();
  const std::vector<ViewSpan> hex = rec->view_spans[View::Memory];
  ASSERT_EQ(hex, (std::vector<ViewSpan>{{1, 15, 2}, {2, 12, 2}}));
  for (const ViewSpan& s : hex) {
    const std::string byte = listing_line(s.line).substr(s.column, s.length);
    EXPECT_TRUE(byte == "AB" || byte == "CD") << byte;
  }
  // The disassembly of the same fetch marks the same bytes where it shows them.
  view_select(WalkerView::Disassembly, true);
  const std::vector<ViewSpan> dis = rec->view_spans[View::Memory];
  ASSERT_EQ(dis.size(), 2u);
  EXPECT_EQ(listing_line(dis[0].line).substr(0, 10), "4003 (AB) ");
  EXPECT_EQ(listing_line(dis[0].line).substr(dis[0].column, 2), "AB");
  EXPECT_EQ(listing_line(dis[1].line).substr(dis[1].column, 2), "CD");
  // A fetch that finds what the one before found marks nothing.
  view_refresh();
  EXPECT_TRUE(rec->view_spans[View::Memory].empty());
}

TEST_F(DebugSession, TheLineAtThePcIsTheDisassemblysLineOfThatAddress) {
  start_board();
  open_board();
  do_reset();
  load_led_counter(*board);
  open_mem_window();
  view_select(WalkerView::Disassembly, true);
  EXPECT_EQ(rec->view_line[View::Memory], std::nullopt) << "no dump yet: the PC is not known";
  do_step();  // to $4002: the listing's second instruction, its view line 2 after the empty line
  ASSERT_EQ(rec->view_line[View::Memory], std::optional<std::size_t>(2));
  EXPECT_EQ(listing_line(2).substr(0, 5), "4002 ");
  EXPECT_EQ(rec->view_line_scrolls, 1) << "kept in view after the step";
  do_step();
  ASSERT_EQ(rec->view_line[View::Memory], std::optional<std::size_t>(3));
  EXPECT_EQ(listing_line(3).substr(0, 5), "4005 ");
  // A PC inside an instruction, and a hex dump, hold no line of it.
  CpuRegisters r = board->registers();
  r.pc = 0x4006;
  board->set_registers(r);
  refresh_cpu_regs();
  EXPECT_EQ(rec->view_line[View::Memory], std::nullopt);
  r.pc = 0x4008;
  board->set_registers(r);
  refresh_cpu_regs();
  EXPECT_EQ(rec->view_line[View::Memory], std::optional<std::size_t>(4));
  view_select(WalkerView::HexDump, true);
  EXPECT_EQ(rec->view_line[View::Memory], std::nullopt);
}

// --- runs of steps

TEST_F(DebugSession, StepNStopsAfterNSteps) {
  start_reset_board();
  board->clear_received();
  const StepRunResult r = step_run({5, std::nullopt});
  EXPECT_EQ(r.stop, StepStop::Done);
  EXPECT_EQ(r.steps, 5u);
  EXPECT_EQ(board->received(), std::string(5, '\x01'));
  expect_fields_show(board->registers());
  EXPECT_EQ(rec->status, "Single Step: 5 steps");
  EXPECT_EQ(app().board_state, BoardState::SingleStep);
  EXPECT_EQ(rec->events_starting("status Step ").size(), 5u) << "the step number on the status line";
  EXPECT_EQ(rec->events_starting("status Step 3 of 5").size(), 1u);
  EXPECT_TRUE(session().poll_enabled());
}

TEST_F(DebugSession, RunToStopsAtTheAddressWithTheChangesMarked) {
  start_reset_board();
  load_led_counter(*board);
  std::vector<StepRecord> records;
  const StepRunResult r = step_run({1000, 0x4009}, [&](const StepRecord& s) {
    records.push_back(s);
    return true;
  });
  EXPECT_EQ(r.stop, StepStop::Reached);
  EXPECT_EQ(r.steps, 4u);
  EXPECT_EQ(step_bytes(*board), 4u);
  EXPECT_EQ(field(Field::Pc), "$4009");
  EXPECT_EQ(marked(), (std::set<Field>{Field::Pc, Field::Ir}));
  EXPECT_EQ(rec->status, "Single Step: at $4009 after 4 steps");
  ASSERT_EQ(records.size(), 4u);
  const char* pcs[] = {"$4002", "$4005", "$4008", "$4009"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(records[i].number, i + 1);
    EXPECT_EQ(records[i].dump.text[0], pcs[i]);
    EXPECT_TRUE(records[i].dump.complete);
  }
  EXPECT_EQ(records[0].pc_before, std::nullopt) << "no dump before the run";
  EXPECT_EQ(records[1].pc_before, 0x4002);
  EXPECT_EQ(records[3].pc_before, 0x4008);
}

TEST_F(DebugSession, RunToStopsAtTheMaximum) {
  start_reset_board();
  board->clear_received();
  const StepRunResult r = step_run({3, 0x5000});
  EXPECT_EQ(r.stop, StepStop::Maximum);
  EXPECT_EQ(r.steps, 3u);
  EXPECT_EQ(board->received(), std::string(3, '\x01'));
  EXPECT_EQ(rec->status, "Single Step: $5000 not reached in 3 steps");
}

TEST_F(DebugSession, ARunStopsOnAHaltedCpu) {
  start_reset_board();
  poke_all(*board, 0x4000, {0x00, 0x01});  // NOP, HALT
  const StepRunResult r = step_run({1000, 0x4009});
  EXPECT_EQ(r.stop, StepStop::Halted);
  EXPECT_EQ(r.steps, 2u);
  EXPECT_EQ(step_bytes(*board), 3u) << "the third step was answered with the prompt alone";
  EXPECT_EQ(app().board_state, BoardState::Reset);
  EXPECT_EQ(rec->status, "Reset: the CPU is halted, 2 steps done");
  EXPECT_EQ(field(Field::Pc), "$4002");
}

TEST_F(DebugSession, CancelStopsTheRunOnceTheStepBeingAnsweredHasCompleted) {
  start_reset_board();
  rec->on_pending_events = [&] {
    if (rec->cancel_offered && step_bytes(*board) >= 3) rec->cancel_pressed = true;
  };
  const StepRunResult r = step_run({60000, std::nullopt});
  EXPECT_EQ(r.stop, StepStop::Cancelled);
  EXPECT_GE(r.steps, 3u);
  EXPECT_LT(r.steps, 60000u);
  EXPECT_EQ(step_bytes(*board), r.steps) << "no step after Cancel";
  // The answer of the last step was read whole: nothing of it is left on the line.
  EXPECT_EQ(session().wait_readable(100), 0);
  expect_fields_show(board->registers());
  EXPECT_EQ(rec->status, "Single Step: stopped after " + std::to_string(r.steps) + " of 60000 steps");
  EXPECT_FALSE(rec->progress_open_now);
}

// Between two steps the board waits for the next one: what happens to the line then is what the
// next step meets.
TEST_F(DebugSession, ARunStopsOnALostLine) {
  start_reset_board();
  const StepRunResult r = step_run({100, std::nullopt}, [&](const StepRecord& s) {
    if (s.number == 2) board->command("hangup");
    return true;
  });
  EXPECT_EQ(r.stop, StepStop::LineLost);
  EXPECT_EQ(r.steps, 2u);
  EXPECT_EQ(app().board_state, BoardState::NotConnected);
  EXPECT_EQ(rec->status, "Not connected: the line was lost after 2 steps");
}

TEST_F(DebugSession, ARunStopsOnABoardThatFallsSilent) {
  start_reset_board();
  const StepRunResult r = step_run({100, std::nullopt}, [&](const StepRecord& s) {
    if (s.number == 1) board->command("silent");
    return true;
  });
  EXPECT_EQ(r.stop, StepStop::NoAnswer);
  EXPECT_EQ(r.steps, 1u);
  EXPECT_EQ(app().board_state, BoardState::NotConnected);
  EXPECT_EQ(rec->status, "Not connected: no answer to step 2");
}

TEST_F(DebugSession, ARunEndsWhereItsCallerSaysSo) {
  start_reset_board();
  const StepRunResult r = step_run({10, std::nullopt}, [](const StepRecord& s) { return s.number < 4; });
  EXPECT_EQ(r.stop, StepStop::Stopped);
  EXPECT_EQ(r.steps, 4u);
  EXPECT_EQ(step_bytes(*board), 4u);
}

// Each answer is read up to its prompt and the next step goes out after it: nothing of an answer
// is left over for the next exchange to drop, and the board received every step byte after it
// had sent the prompt of the step before. (The rate itself is bench/step_pace_bench's.)
TEST_F(DebugSession, EachStepOfARunFollowsTheWholeAnswerBefore) {
  test_support::TempDir dir("trelliq-pace");
  ASSERT_FALSE(dir.path().empty());
  BoardOptions paced;
  paced.baud = 38400;
  paced.log_file = dir.path() + "/board.log";
  start_board(paced);
  open_board();
  do_reset();
  const std::string trace = capture_trace([] { step_run({6, std::nullopt}); });
  EXPECT_EQ(trace.find("dropped"), std::string::npos) << trace;
  EXPECT_EQ(step_bytes(*board), 6u);
  board->stop();
  // In the board's log, every step byte comes after a prompt, and six prompts after six bytes.
  std::istringstream log(file_text(dir.path() + "/board.log"));
  std::string sent;
  int steps = 0;
  for (std::string line; std::getline(log, line);) {
    if (line.find(" rx \"\\x01\"") != std::string::npos) {
      EXPECT_TRUE(sent.size() >= 2 && sent.compare(sent.size() - 2, 2, "# ") == 0)
          << "step " << steps + 1 << " went out before the prompt: ..." << sent.substr(sent.size() > 40 ? sent.size() - 40 : 0);
      ++steps;
      sent.clear();
    } else if (std::size_t at = line.find(" tx \""); at != std::string::npos) {
      sent += line.substr(at + 5, line.size() - at - 6);
    }
  }
  EXPECT_EQ(steps, 6);
  EXPECT_TRUE(sent.size() >= 2 && sent.compare(sent.size() - 2, 2, "# ") == 0) << sent;
}

TEST_F(DebugSession, OneStepKeepsItsPauseAndTraceARunReadsAtOnce) {
  start_reset_board();
  const std::string single = capture_trace([] { do_step(); });
  EXPECT_EQ(single.rfind("do_step()\ndo_disp_cpu_reg()\nfill_cpu_regs()\nPC =$4001\n", 0), 0u) << single;
  EXPECT_NE(count_events("progress_open Registers|CPU Register Display|Reading the CPU registers ...|bar"), 0u);
  rec->clear();
  const std::string run = capture_trace([] { step_run({2, std::nullopt}); });
  EXPECT_EQ(run.rfind("step_run(): count=2\ndo_disp_cpu_reg()\nstep_run(): step 1\nfill_cpu_regs()\nPC =$4002\n", 0), 0u)
      << run;
  // The register window's own progress window is the single step's: a run has one of its own.
  EXPECT_EQ(rec->events_starting("progress_open").size(), 1u);
  EXPECT_EQ(rec->events_starting("progress_open Main|Step N|Stepping ...|bar").size(), 1u);
}

TEST_F(DebugSession, OfflineARunShowsTheOfflineTextsAndSendsNothing) {
  ::go_offline();
  open_and_reset("");
  const unsigned long writes = session().writes();
  const StepRunResult r = step_run({5, 0x4009});
  EXPECT_EQ(r.stop, StepStop::Offline);
  EXPECT_EQ(session().writes(), writes);
  EXPECT_EQ(field(Field::Pc), "offline");
  EXPECT_EQ(app().board_state, BoardState::SingleStep);
}

// --- the trace

TEST(TraceRows, AreTheDumpsHexAndTheInstructionQuotedWhereCsvNeedsIt) {
  EXPECT_EQ(trace_csv_header(), "step,pc,ir,acc,sr,x,sp,iv,instruction\n");
  StepRecord s;
  s.number = 7;
  s.dump.text = {"$4002", "$90", "$00", "$13", "$0000", "$EFF0", "$0000"};
  EXPECT_EQ(trace_csv_line(trace_row(s, "4000 (90) LDA    $00")),
            "7,4002,90,00,13,0000,EFF0,0000,4000 (90) LDA    $00\n");
  struct Quoted {
    const char* text;
    const char* field;
  };
  const Quoted cases[] = {
      {"4000 (92) LDA    [4100,X]", "\"4000 (92) LDA    [4100,X]\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a\r\nb", "\"a\r\nb\""},
      {"", ""},
  };
  for (const Quoted& q : cases)
    EXPECT_EQ(trace_csv_line(trace_row(s, q.text)), std::string("7,4002,90,00,13,0000,EFF0,0000,") + q.field + "\n");
  // What a noisy line put after the "$" is a field of its own, quoted when it must be.
  s.dump.text = {"$40,2", std::nullopt, "$00", "$13", "$0000", "$EFF0", "$0000"};
  EXPECT_EQ(trace_csv_line(trace_row(s, "")), "7,\"40,2\",,00,13,0000,EFF0,0000,\n");
}

TEST_F(DebugSession, TheTracesProgramIsReadOnceAndAgainWhereThePcLeavesIt) {
  start_reset_board();
  load_led_counter(*board);
  board->clear_received();
  TraceCode code(16);
  EXPECT_EQ(code.instruction(0x4000), "4000 (90) LDA    $00");
  EXPECT_EQ(code.instruction(0x400D), "400D (C1) JMP    [4002]") << "its last operand is the read's last byte";
  EXPECT_EQ(code.instruction(0x4002), "4002 (99) STA    [F032]");
  EXPECT_EQ(board->received(), "md 4000 10\n");
  EXPECT_EQ(code.instruction(0x4010), "4010 (00) NOP    ");
  EXPECT_EQ(code.instruction(0x400E), "400E (40) XOR    $02") << "read again: it starts outside";
  EXPECT_EQ(board->received(), "md 4000 10\nmd 4010 10\nmd 400e 10\n");
  EXPECT_FALSE(rec->progress_open_now);
  EXPECT_TRUE(rec->events_starting("progress_open").empty()) << "the walker's window is not the trace's";
}

}  // namespace
