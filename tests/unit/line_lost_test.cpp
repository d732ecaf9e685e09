// A lost line: the port closes at once, "Not connected", one terminal line, and every later
// operation behaves as with no port at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/inspect/io_ports.h"
#include "core_reset.h"
#include "core/inspect/version_info.h"
#include "core/monitor/load.h"
#include "core/monitor/run_control.h"
#include "run_control_fixture.h"

namespace {

using test_support::TempDir;

class LineLost : public BoardTest {
 protected:
  // Runs the operations that need a board; what the front end was told.
  std::vector<std::string> run_operations() {
    rec->clear();
    rec->windows.clear();
    rec->file_answer = std::nullopt;
    const std::vector<void (*)()> ops = {do_reset, do_step, do_run, disp_mem, disp_io, version_info,
                                         set_autostart, purge_ram, load_ram, do_connect};
    for (auto op : ops) {
      set_status(BoardState::Reset);  // as if the loss had not been noticed
      op();
      poll_port();
    }
    return rec->events;
  }
};

struct LossCase {
  const char* name;
  bool terminal;
  std::function<void(PtyPair&)> lose;  // makes the line go away
  std::function<void()> notice;        // what the loader is doing when it goes
  const char* reason;
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class LineLostWays : public LineLost, public testing::WithParamInterface<LossCase> {};

TEST_P(LineLostWays, ClosesThePortAndSaysSo) {
  const LossCase& c = GetParam();
  PtyPair pty;
  open_pty(pty);
  set_status(BoardState::Reset);
  session().terminal.active = c.terminal ? 1 : 0;
  app().debug = 1;
  rec->clear();
  rec->views.clear();

  c.lose(pty);
  testing::internal::CaptureStdout();
  c.notice();
  const std::string trace = testing::internal::GetCapturedStdout();
  app().debug = 0;

  EXPECT_FALSE(session().has_port());
  EXPECT_EQ(app().board_state, BoardState::NotConnected);
  EXPECT_EQ(rec->status, "Not connected");
  EXPECT_EQ(session().lost_reason(), c.reason);
  EXPECT_EQ(session().losses(), 1u);
  EXPECT_NE(trace.find(std::string("port: line lost: ") + c.reason + "\n"), std::string::npos) << trace;
  const std::string line = std::string("\n[line lost: ") + c.reason + "]\n";
  if (c.terminal) {
    EXPECT_NE(rec->views[View::Terminal].find(line), std::string::npos) << rec->views[View::Terminal];
  } else {
    EXPECT_TRUE(rec->views[View::Terminal].empty()) << rec->views[View::Terminal];
  }
  // The loss is told once, however often the port is tried afterwards.
  poll_port();
  char buf[8];
  EXPECT_EQ(session().read(buf, sizeof buf), -1);
  EXPECT_EQ(session().losses(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LineLostWays,
    testing::Values(
        LossCase{"hang_up_seen_by_the_poll", false, [](PtyPair& p) { p.hang_up(); }, [] { poll_port(); },
                 "Input/output error"},
        LossCase{"hang_up_in_the_terminal", true, [](PtyPair& p) { p.hang_up(); }, [] { poll_port(); },
                 "Input/output error"},
        LossCase{"hang_up_in_a_write", true, [](PtyPair& p) { p.hang_up(); },
                 [] {
                   const std::uint8_t key = 'a';
                   EXPECT_EQ(test_write(&key, 1), -1);
                 },
                 "Input/output error"},
        LossCase{"hang_up_during_an_answer", false, [](PtyPair& p) { p.hang_up(); },
                 [] { EXPECT_EQ(Exchange().read_line().status, LineStatus::Error); }, "Input/output error"},
        LossCase{"hang_up_during_a_wait", false, [](PtyPair& p) { p.hang_up(); },
                 [] { EXPECT_EQ(Exchange().wait_for_prompt(), 1); }, "Input/output error"}),
    [](const testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// An adapter opened by its by-id link: pulling it removes the link before reads fail.
class RemovedNode : public LineLost {
 protected:
  void SetUp() override {
    LineLost::SetUp();
    ASSERT_TRUE(pty.ok());
    link = dir.link("usb-Trelliq_0", pty.slave_path());
    app().port_table = {PortEntry{link, 0, false, pty.slave_path()}};
    ASSERT_TRUE(open_port(link)) << last_open_error();
  }

  PtyPair pty;
  TempDir dir{"trelliq-lost"};
  std::string link;
};

TEST_F(RemovedNode, IsALostLine) {
  set_status(BoardState::Reset);
  session().terminal.active = true;

  poll_port();
  EXPECT_TRUE(session().connected()) << "a quiet line is not a lost one";
  std::filesystem::remove(link);
  poll_port();
  EXPECT_FALSE(session().has_port());
  EXPECT_EQ(rec->status, "Not connected");
  EXPECT_NE(rec->views[View::Terminal].find("[line lost: the device was removed]"), std::string::npos);
}

TEST_F(RemovedNode, EndsASilentWait) {
  std::filesystem::remove(link);
  EXPECT_EQ(Exchange().wait_for_prompt(), 1);
  EXPECT_FALSE(session().has_port());
  EXPECT_EQ(session().lost_reason(), "the device was removed");
}

// A board program that stopped reading: once the line's buffers are full a write can never drain.
TEST_F(LineLost, WriteThatCannotDrainFailsAfterItsWireTimePlusTwoSeconds) {
  PtyPair pty;
  open_pty(pty);
  set_status(BoardState::Reset);
  session().terminal.active = true;
  // Fill what the pseudo-terminal holds through a descriptor of our own; nobody reads the master.
  const int fd = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The kernel moves written bytes on to the reading side a little later, which makes room
  // again: full means that a pause brought no room at all.
  for (int quiet_rounds = 0; quiet_rounds < 3;) {
    long took = 0;
    for (std::size_t size = 4096; size > 0; size /= 2) {
      const std::string block(size, 'x');
      for (ssize_t w; (w = write(fd, block.data(), block.size())) > 0;) took += w;
    }
    quiet_rounds = took == 0 ? quiet_rounds + 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  close(fd);

  const std::string piece = "4000: 90 00 99 F0 32\r\n";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(test_write(piece.data(), piece.size()), -1);
  const long took = elapsed_ms(start);
  EXPECT_GE(took, write_deadline_ms(piece.size()) - 50);
  EXPECT_LT(took, 20000) << "the write must not wait without end";
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_FALSE(session().has_port());
  EXPECT_EQ(rec->status, "Not connected");
  EXPECT_NE(rec->views[View::Terminal].find("[line lost: the board stopped reading]"), std::string::npos);
}

TEST(WriteDeadline, IsTheWireTimeAtThirtyEightFourHundredBaudPlusTwoSeconds) {
  EXPECT_EQ(write_deadline_ms(0), 2001);
  EXPECT_EQ(write_deadline_ms(3491), 3001);  // 3490.9 bytes a second, 11 bits each
  EXPECT_EQ(write_deadline_ms(65536), 18773 + 2001);
}

TEST_F(LineLost, RunByteIntoALostLineDoesNotShowRunning) {
  PtyPair pty;
  open_pty(pty);
  set_status(BoardState::Reset);
  pty.hang_up();
  do_run();
  EXPECT_EQ(app().board_state, BoardState::NotConnected);
  EXPECT_EQ(count_events("status Running"), 0u);
}

TEST_F(LineLost, LaterOperationsBehaveAsWithNoPort) {
  // The same operations with no port ever opened: what the user is told then.
  const std::vector<std::string> with_no_port = run_operations();
  ASSERT_FALSE(with_no_port.empty());

  PtyPair pty;
  open_pty(pty);
  set_status(BoardState::Reset);
  pty.hang_up();
  poll_port();
  ASSERT_FALSE(session().has_port());
  EXPECT_EQ(run_operations(), with_no_port);
}

TEST_F(LineLost, BoardThatHangsUpIsNoticedByThePoll) {
  start_board();
  open_board();
  do_reset();
  ASSERT_EQ(rec->status, "Reset");
  session().terminal.active = true;
  board->command("hangup");
  EXPECT_TRUE(poll_until([] { return app().board_state == BoardState::NotConnected; }));
  EXPECT_FALSE(session().has_port());
  EXPECT_NE(rec->views[View::Terminal].find("[line lost: Input/output error]"), std::string::npos);
}

}  // namespace
