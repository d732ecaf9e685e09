/*
 * Drives the open, connect, reset, step and run operations and checks each from outside: the bytes
 * that reach the line, the status text, the register fields and the frontend calls the fixture
 * records. The far end is either a virtual board that answers or a bare pty pair that says only
 * what the test feeds it, which is how the timeout and wrong-answer paths are reached. Offline
 * cases come last and compare debug traces word for word. Session, app state and recorder are
 * shared by the steps of a test, so tests clear the recorder or the received bytes before the step
 * they want to isolate.
 */
#include "core/monitor/run_control.h"
#include "core_reset.h"

#include <gtest/gtest.h>

#include <ostream>

#include "core/inspect/registers.h"
#include "core/monitor/frontend.h"
#include "core/monitor/open_failure.h"
#include "run_control_fixture.h"

namespace {

using RunControl = BoardTest;

// A recorded event is one string: the call, its window, then the remaining arguments separated by
// '|'. Any change of wording in the box breaks the match.
const char* const CONNECT_BOX = "message_box Main|ERROR do_connect()|Cannot connect to Trelliq!";
const char* const RESET_BOX =
    "message_box Main|Error|Could not reset the Trelliq.\n Please press reset button on Trelliq!";

TEST_F(RunControl, OpenAndResetSendsTheResetByteAndShowsReset) {
  start_board();
  ASSERT_TRUE(open_and_reset(board->slave_path()));
  EXPECT_TRUE(session().connected());
  EXPECT_EQ(board->received(), "\x03");
  EXPECT_EQ(rec->status, "Reset");
  EXPECT_EQ(app().board_state, BoardState::Reset);
  EXPECT_TRUE(session().poll_enabled());
  EXPECT_TRUE(rec->events_starting("message_box").empty());
}

TEST_F(RunControl, OpenFailureNamesThePortAndTheReason) {
  const std::string name = "/dev/trelliq-no-such-port";
  // Debug is on only around the call, so the captured stdout holds the error line the port layer's
  // failure produces; it goes back to 0 because app() outlives the call.
  app().debug = 1;
  testing::internal::CaptureStdout();
  const bool opened = open_and_reset(name);
  std::string trace = testing::internal::GetCapturedStdout();
  app().debug = 0;

  EXPECT_FALSE(opened);
  EXPECT_FALSE(session().has_port());
  EXPECT_EQ(rec->status, "Not connected");
  EXPECT_NE(trace.find("ERROR: open_port(" + name + ")\n"), std::string::npos) << trace;
  // The first line, the reason once (the port's name is not said twice), and what to do.
  auto boxes = rec->events_starting("message_box");
  // An ASSERT, since boxes[0] is read next and would be out of bounds if no box was shown.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "message_box Main|ERROR|Cannot open \"" + name +
                          "\"!\nNo such file or directory\n"
                          "Choose the board's port in Setup/Communications Port, or start a virtual board with "
                          "trelliq-sim.");
}

// Each reason of the port layer, below a first line that already names the port.
TEST(OpenFailure, TheReasonOnceThenWhatToDo) {
  // Held as a std::string so the empty-reason check can join a literal to it with +.
  const std::string advice = OPEN_FAILURE_ADVICE;
  // Pairs of raw reason and shown reason. A leading "cannot open NAME: " is dropped, as the first
  // line already names the port, and the first letter becomes a capital: "another port is already
  // open" turns into "Another port is already open". Without a colon after the name there is
  // nothing to cut, so "cannot open nothing more" stays whole.
  const std::pair<std::string, std::string> cases[] = {
      {"cannot open \"/dev/ttyUSB0\": No such file or directory", "No such file or directory"},
      {"cannot open /dev/ttyUSB0: Permission denied (your user must be in the group \"dialout\" that owns the "
       "device: sudo adduser $USER dialout, then log in again)",
       "Permission denied (your user must be in the group \"dialout\" that owns the device: sudo adduser $USER "
       "dialout, then log in again)"},
      {"cannot open /dev/ttyUSB0: another port is already open", "Another port is already open"},
      {"/dev/ttyUSB0 is busy: another program is using it", "/dev/ttyUSB0 is busy: another program is using it"},
      {"\"/dev/ttyS9\" is not a serial port of this machine", "\"/dev/ttyS9\" is not a serial port of this machine"},
      {"the virtual board \"/run/user/1/trelliq/vboard.9\" has ended",
       "The virtual board \"/run/user/1/trelliq/vboard.9\" has ended"},
      {"cannot connect to labhost:2000: connection refused (is the server running and serving that port?)",
       "Cannot connect to labhost:2000: connection refused (is the server running and serving that port?)"},
      // a path with ": " in it is cut where its quotes end
      {"cannot open \"/tmp/a: b\": No such file or directory", "No such file or directory"},
      {"cannot open nothing more", "Cannot open nothing more"},
  };
  for (const auto& [reason, once] : cases) {
    SCOPED_TRACE(reason);
    EXPECT_EQ(open_failure_text("P", reason), "Cannot open \"P\"!\n" + once + "\n" + advice);
  }
  // With no reason the advice follows the first line directly, without an empty line between them.
  EXPECT_EQ(open_failure_text("P", ""), "Cannot open \"P\"!\n" + advice);
}

TEST_F(RunControl, ConnectGetsThePrompt) {
  start_board();
  open_board();
  do_connect();
  // The exact match also shows that connecting sends no reset byte 0x03.
  EXPECT_EQ(board->received(), "xy\n");
  EXPECT_EQ(rec->status, "Connected");
  EXPECT_TRUE(session().poll_enabled());
}

// Nothing ever writes to the other end of this pty, so do_connect can end only by its timeout.
TEST_F(RunControl, SilentBoardFailsConnectAfterAboutASecondAndNothingFollows) {
  PtyPair pty;
  open_pty(pty);
  auto t0 = std::chrono::steady_clock::now();
  do_connect();
  long ms = elapsed_ms(t0);
  // The lower bound proves that the wait took place; the upper one is wide so that a busy machine
  // does not fail the test.
  EXPECT_GE(ms, 900);
  EXPECT_LT(ms, 5000);
  EXPECT_EQ(rec->status, "Not connected");
  EXPECT_EQ(count_events(CONNECT_BOX), 1u);
  EXPECT_TRUE(session().poll_enabled());

  // Step and Run try to connect first and, failing, send nothing of their own.
  do_step();
  do_run();
  // One "xy" line from each of do_connect, do_step and do_run. A step byte 0x01 or run byte 0x02
  // here would mean an operation went on after its connect had failed.
  EXPECT_EQ(pty.received(), "xy\nxy\nxy\n");
  EXPECT_EQ(count_events(CONNECT_BOX), 3u);
  EXPECT_EQ(rec->status, "Not connected");
  EXPECT_TRUE(rec->events_starting("create_window").empty());
}

TEST_F(RunControl, ResetWithoutAPortAsksForTheResetButton) {
  do_reset();
  EXPECT_EQ(count_events(RESET_BOX), 1u);
  EXPECT_EQ(rec->status, "Not connected");
  EXPECT_TRUE(session().poll_enabled());
}

TEST_F(RunControl, StepShowsTheBoardsRegisters) {
  start_board();
  open_board();
  do_reset();
  CpuRegisters regs;
  regs.pc = 0x4123;  // RAM holds NOPs: the step moves PC on by one
  regs.acc = 0x5A;
  // 0x13 is binary 10011, which the flag checks below expect as I, Z and C set, O and N clear.
  regs.sr = 0x13;
  regs.x = 0xBEEF;
  regs.sp = 0xEF80;
  regs.iv = 0x4567;
  board->set_registers(regs);
  // Drops the reset's byte, so that what is received afterwards comes from the step alone.
  board->clear_received();
  rec->clear();
  // The poll runs at every event pass, as the GTK timer may; it must keep off the port.
  rec->on_pending_events = [] { poll_port(); };

  do_step();

  // A single byte: a board already in Reset is not probed with "xy" again before the step.
  EXPECT_EQ(board->received(), "\x01");
  CpuRegisters after = board->registers();
  ASSERT_EQ(after.pc, 0x4124);
  ASSERT_EQ(after.sr, 0x13);
  expect_fields_show(after);
  EXPECT_EQ(field(Field::FlagI), "1");
  EXPECT_EQ(field(Field::FlagO), "0");
  EXPECT_EQ(field(Field::FlagN), "0");
  EXPECT_EQ(field(Field::FlagZ), "1");
  EXPECT_EQ(field(Field::FlagC), "1");
  EXPECT_EQ(rec->status, "Single Step");
  // Eight progress values, 14 apart: 0, then 7 * 14 = 98 at the end.
  EXPECT_EQ(rec->progress_values, (std::vector<int>{0, 14, 28, 42, 56, 70, 84, 98}));
  EXPECT_FALSE(rec->progress_open_now);
  EXPECT_TRUE(session().poll_enabled());
  auto cursors = rec->events_starting("set_busy_cursor Main");
  ASSERT_FALSE(cursors.empty());
  EXPECT_EQ(cursors.front(), "set_busy_cursor Main|150");
  // Whatever cursor the step shows meanwhile, 68 must be the last one set, or the window would
  // stay busy.
  EXPECT_EQ(cursors.back(), "set_busy_cursor Main|68");
  EXPECT_EQ(count_events("create_window Registers"), 1u);

  // A second step uses the open window.
  do_step();
  // The recorder was not cleared between the steps, so a count still at 1 means no second window
  // was created.
  EXPECT_EQ(count_events("create_window Registers"), 1u);
  EXPECT_EQ(field_value(field(Field::Pc)), 0x4125);
}

TEST_F(RunControl, StepOfAHaltedCpuGivesReset) {
  start_board();
  open_board();
  do_reset();
  board->poke(0x4000, 0x01);  // HALT
  CpuRegisters regs;
  regs.pc = 0x4000;
  board->set_registers(regs);
  // The step that executes HALT still counts as a normal step; only the next one finds the CPU
  // halted.
  do_step();  // executes the HALT
  ASSERT_EQ(rec->status, "Single Step");
  std::string pc_before = field(Field::Pc);
  rec->clear();

  do_step();

  EXPECT_EQ(rec->status, "Reset");
  EXPECT_EQ(field(Field::Pc), pc_before);
  // A halted CPU is reported before any progress window opens, and the Pc field keeps its earlier
  // text.
  EXPECT_TRUE(rec->events_starting("progress_open").empty());
  EXPECT_EQ(rec->events_starting("set_busy_cursor Main").back(), "set_busy_cursor Main|68");
  EXPECT_TRUE(session().poll_enabled());
}

TEST_F(RunControl, StepAnsweredByNeitherGivesNotConnected) {
  PtyPair pty;
  open_pty(pty);
  // The Reset state lets do_step skip its connect attempt, which is why only 0x01 is received and
  // no "xy".
  set_status(BoardState::Reset);
  // Arranged before do_step because that call blocks while it waits for the answer; no later
  // statement could feed it.
  pty.send_later({{100, "\r\nsomething else\r\n"}});
  do_step();
  EXPECT_EQ(pty.received(), "\x01");
  EXPECT_EQ(rec->status, "Not connected");
  EXPECT_TRUE(session().poll_enabled());
  EXPECT_EQ(rec->events_starting("set_busy_cursor Main").back(), "set_busy_cursor Main|68");
  EXPECT_TRUE(rec->events_starting("message_box").empty());
}

TEST_F(RunControl, StepWithoutARegisterWindowGivesNotConnected) {
  PtyPair pty;
  open_pty(pty);
  set_status(BoardState::Reset);
  // The register window is obtained before the step byte goes out. Without one nothing is sent, so
  // the CPU does not move on unseen.
  rec->refuse_windows = true;
  do_step();
  EXPECT_EQ(rec->status, "Not connected");
  EXPECT_EQ(pty.received(), "");
}

TEST_F(RunControl, RunSendsTheRunByteAndShowsRunning) {
  start_board();
  open_board();
  do_reset();
  board->clear_received();
  do_run();
  EXPECT_EQ(rec->status, "Running");
  // The byte may reach the board after do_run has returned, so the test waits for it before
  // comparing the whole received text.
  EXPECT_TRUE(board->wait_received("\x02", 2000));
  EXPECT_EQ(board->received(), "\x02");
  EXPECT_TRUE(session().poll_enabled());
}

// Offline every operation gives its fixed answers and no byte reaches any port.
TEST_F(RunControl, OfflineTouchesNoPort) {
  start_board();
  go_offline();
  // A live board's path is set as the port name, so a byte sent by mistake would have somewhere to
  // arrive and the last check would see it.
  app().portname = board->slave_path();

  EXPECT_TRUE(open_and_reset(app().portname));
  EXPECT_TRUE(session().offline());
  EXPECT_EQ(rec->status, "Offline");
  EXPECT_EQ(read_autostart(), 0);
  EXPECT_EQ(rec->autostart_check, false);
  do_connect();
  EXPECT_EQ(rec->status, "Offline");
  do_reset();
  EXPECT_EQ(rec->status, "Reset");
  rec->clear();
  do_step();
  EXPECT_EQ(rec->status, "Single Step");
  EXPECT_EQ(field(Field::Pc), "offline");
  EXPECT_EQ(field(Field::Iv), "offline");
  // Each flag field gets a letter; joined in the order I, O, N, Z, C they read "oflin".
  EXPECT_EQ(field(Field::FlagI) + field(Field::FlagO) + field(Field::FlagN) + field(Field::FlagZ) +
                field(Field::FlagC),
            "oflin");
  EXPECT_EQ(rec->progress_values, (std::vector<int>{0, 14, 28, 42, 56, 70, 84, 98}));
  do_run();
  EXPECT_EQ(rec->status, "Running");
  set_autostart();
  EXPECT_EQ(rec->autostart_check, false);
  disp_cpu_reg();
  EXPECT_EQ(field(Field::Acc), "offline");
  rec->clear();
  poll_port();
  EXPECT_TRUE(rec->events.empty()) << "offline, the poll has no port to read";

  EXPECT_TRUE(session().poll_enabled());
  EXPECT_TRUE(rec->events_starting("message_box").empty());
  EXPECT_EQ(board->received(), "");
}

struct TraceCase {
  const char* name;
  // A plain function pointer, so a lambda given here must not capture. read_autostart needs such a
  // wrapper because it returns a value.
  void (*run)();
  const char* trace;
};

// gtest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class OfflineTrace : public BoardTest, public testing::WithParamInterface<TraceCase> {};

// Opening happens before debug is turned on and capture begins, so the trace holds the tested
// operation alone.
TEST_P(OfflineTrace, TracesExactly) {
  go_offline();
  open_and_reset("");
  app().debug = 1;
  testing::internal::CaptureStdout();
  GetParam().run();
  std::string trace = testing::internal::GetCapturedStdout();
  app().debug = 0;
  EXPECT_EQ(trace, GetParam().trace);
}

// The step and registers cases share their last two trace lines, since both go through
// do_disp_cpu_reg and fill_cpu_regs. The closing lambda turns each name into part of the test's
// name, so names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Operations, OfflineTrace,
    testing::Values(TraceCase{"connect", do_connect, "do_connect() ... offline\n"},
                    TraceCase{"reset", do_reset, "do_reset() ... OK\n"},
                    TraceCase{"run", do_run, "do_run()\n"},
                    TraceCase{"step", do_step, "do_step()\ndo_disp_cpu_reg()\nfill_cpu_regs()\n"},
                    TraceCase{"registers", disp_cpu_reg,
                              "disp_cpu_reg()\ndo_disp_cpu_reg()\nfill_cpu_regs()\n"},
                    TraceCase{"read_autostart", [] { read_autostart(); },
                              "read_autostart() 1: autostart=0\nread_autostart() 4: return 0\n"},
                    TraceCase{"set_autostart", set_autostart,
                              "set_autostart() 1: autostart=0\nread_autostart() 1: autostart=0\n"
                              "read_autostart() 4: return 0\nset_autostart() 2: autostart=0\n"}),
    [](const testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

TEST_F(RunControl, OnlineTracesEndInTheirResultWords) {
  start_board();
  open_board();
  app().debug = 1;
  testing::internal::CaptureStdout();
  do_connect();
  do_reset();
  std::string trace = testing::internal::GetCapturedStdout();
  app().debug = 0;
  std::size_t connect = trace.find("do_connect() ... ");
  std::size_t reset = trace.find("do_reset() ... ");
  ASSERT_NE(connect, std::string::npos) << trace;
  ASSERT_NE(reset, std::string::npos) << trace;
  // The slice from the connect marker up to the reset marker keeps the reset's own "OK" from
  // satisfying the connect check.
  EXPECT_NE(trace.substr(connect, reset - connect).find("OK\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.substr(trace.size() - 3), "OK\n") << trace;

  // The board's port is closed so that the silent pty can take its place; the same reset then ends
  // in "timeout".
  session().close_port();
  PtyPair pty;
  open_pty(pty);
  app().debug = 1;
  testing::internal::CaptureStdout();
  do_reset();
  trace = testing::internal::GetCapturedStdout();
  app().debug = 0;
  // rfind with position 0 can match only at the start, which makes this a starts-with test.
  EXPECT_EQ(trace.rfind("do_reset() ... ", 0), 0u) << trace;
  EXPECT_EQ(trace.substr(trace.size() - 8), "timeout\n") << trace;
}

}  // namespace
