#include "core/monitor/autostart.h"
#include "core_reset.h"

#include <gtest/gtest.h>

#include "run_control_fixture.h"

namespace {

using Autostart = BoardTest;

class StartUp : public BoardTest, public testing::WithParamInterface<bool> {};

// Start-up: open_and_reset, then read_autostart, and the check mark follows the flag.
TEST_P(StartUp, ResetsThenReadsTheFlag) {
  const bool on = GetParam();
  start_board();
  board->poke(AUTOSTART_ADDR, on ? 0x01 : 0x00);
  app().debug = 1;
  testing::internal::CaptureStdout();
  open_and_reset(board->slave_path());
  int value = read_autostart();
  std::string trace = testing::internal::GetCapturedStdout();
  app().debug = 0;

  EXPECT_EQ(board->received(), "\x03md fe7a 1\n");
  EXPECT_EQ(rec->status, "Reset");
  EXPECT_EQ(value & 1, on ? 1 : 0);
  EXPECT_EQ(rec->autostart_check, on);
  EXPECT_TRUE(session().poll_enabled());
  EXPECT_NE(trace.find("read_autostart() 1: autostart=0\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("read_autostart() 2: sending cmd \"md fe7a 1\"\n"), std::string::npos) << trace;
  EXPECT_NE(
      trace.find(on ? "read_autostart() 3: response=FE7A: 01" : "read_autostart() 3: response=FE7A: 00"),
      std::string::npos)
      << trace;
  EXPECT_NE(trace.find(on ? "read_autostart() 4: return 1\n" : "read_autostart() 4: return 0\n"),
            std::string::npos)
      << trace;
  // The watch cursor is on before the request and off after the check mark is set.
  auto cursor_on = std::find(rec->events.begin(), rec->events.end(), "set_busy_cursor Main|150");
  auto check =
      std::find(rec->events.begin(), rec->events.end(), std::string("autostart_check ") + (on ? "1" : "0"));
  auto cursor_off = std::find(rec->events.begin(), rec->events.end(), "set_busy_cursor Main|68");
  EXPECT_LT(cursor_on, check);
  EXPECT_LT(check, cursor_off);
  EXPECT_NE(cursor_off, rec->events.end());
}

INSTANTIATE_TEST_SUITE_P(Flag, StartUp, testing::Bool());

// No port, or a board that does not answer: off, without a long wait.
TEST_F(Autostart, NoAnswerReadsAsOff) {
  for (bool with_pty : {false, true}) {
    PtyPair pty;
    if (with_pty) open_pty(pty);
    rec->autostart_check = true;
    auto t0 = std::chrono::steady_clock::now();
    int value = read_autostart();
    long ms = elapsed_ms(t0);
    EXPECT_EQ(value & 1, 0);
    EXPECT_EQ(rec->autostart_check, false);
    EXPECT_TRUE(session().poll_enabled());
    EXPECT_LT(ms, 3000) << (with_pty ? "silent board" : "no port");
    if (with_pty) {
      EXPECT_EQ(pty.received(), "md fe7a 1\n");
      session().close_port();
          }
  }
}

// With no port open nothing is asked, so nothing is said of an answer: start-up after a port that
// could not be opened ends on "Not connected". A silent board was asked, and that is said.
TEST_F(Autostart, NoPortMeansNoRequestAndNoWordOfAnAnswer) {
  open_and_reset("/dev/trelliq-no-such-port");
  ASSERT_EQ(rec->status, "Not connected");
  app().debug = 1;
  testing::internal::CaptureStdout();
  const unsigned long writes = session().writes();
  app().autostart = read_autostart();
  const std::string trace = testing::internal::GetCapturedStdout();
  app().debug = 0;
  EXPECT_EQ(rec->status, "Not connected");
  EXPECT_EQ(session().writes(), writes);
  EXPECT_EQ(trace.find("sending cmd"), std::string::npos) << trace;
  EXPECT_EQ(rec->autostart_check, false);
  EXPECT_EQ(app().autostart, 0);

  PtyPair silent;
  open_pty(silent);
  read_autostart();
  EXPECT_EQ(silent.received(), "md fe7a 1\n");
  EXPECT_EQ(rec->status, "No answer from the board: autostart flag not read");
  session().close_port();
}

// The check mark shows the board's flag or the one last read, never an "off" nobody said.
TEST_F(Autostart, NoAnswerKeepsTheFlagLastReadAndSaysSo) {
  start_board();
  board->poke(AUTOSTART_ADDR, 0x01);
  open_board();
  set_status(BoardState::Reset);
  app().autostart = read_autostart();
  ASSERT_EQ(app().autostart, 1);
  board->command("silent");
  rec->autostart_check = false;  // the click toggled the mark
  set_autostart();
  EXPECT_EQ(app().autostart, 1);
  EXPECT_EQ(rec->autostart_check, true);
  EXPECT_EQ(rec->status, "No answer from the board: autostart flag not read");
}

TEST_F(Autostart, SetAutostartTogglesTheFlagAndTheCheckMarkFollows) {
  start_board();
  board->poke(AUTOSTART_ADDR, 0x00);
  open_and_reset(board->slave_path());
  board->clear_received();

  set_autostart();
  EXPECT_EQ(board->memory(AUTOSTART_ADDR, 1)[0] & 1, 1);
  EXPECT_EQ(app().autostart & 1, 1);
  EXPECT_EQ(rec->autostart_check, true);
  EXPECT_EQ(board->received(), "auto\nmd fe7a 1\n");

  app().debug = 1;
  testing::internal::CaptureStdout();
  set_autostart();
  std::string trace = testing::internal::GetCapturedStdout();
  app().debug = 0;
  EXPECT_EQ(board->memory(AUTOSTART_ADDR, 1)[0] & 1, 0);
  EXPECT_EQ(app().autostart & 1, 0);
  EXPECT_EQ(rec->autostart_check, false);
  EXPECT_EQ(trace.rfind("set_autostart() 1: autostart=1\n", 0), 0u) << trace;
  EXPECT_NE(trace.find("set_autostart() 2: autostart=0\n"), std::string::npos) << trace;
  EXPECT_TRUE(rec->events_starting("message_box").empty());
}

TEST_F(Autostart, SetAutostartWithoutABoardSendsNoToggle) {
  PtyPair pty;
  open_pty(pty);
  app().autostart = 1;
  set_autostart();
  EXPECT_EQ(pty.received(), "xy\n");
  EXPECT_EQ(app().autostart, 1);
  EXPECT_FALSE(rec->autostart_check.has_value());
  EXPECT_EQ(rec->events_starting("message_box Main|ERROR do_connect()").size(), 1u);
}

}  // namespace
