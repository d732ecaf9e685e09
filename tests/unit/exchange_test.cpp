// A foreground exchange's hold on the port: the poll stays out, bytes that were waiting before
// the request are never its answer, and the core's state is put back whole between tests.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "console.h"
#include "core_reset.h"
#include "core/inspect/cpu_clock.h"
#include "core/inspect/io_ports.h"
#include "core/inspect/version_info.h"
#include "core/inspect/walker.h"
#include "core/monitor/autostart.h"
#include "core/monitor/run_control.h"
#include "run_control_fixture.h"

namespace {

TEST(PortExchangeTest, KeepsThePollOutAndRestoresWhatWasBefore) {
  reset_core();
  ASSERT_TRUE(session().poll_enabled());
  {
    Exchange outer;
    EXPECT_FALSE(session().poll_enabled());
    {
      Exchange inner("md 4000 1\n");  // no port: the write fails, the hold is the same
      EXPECT_EQ(inner.result(), -1);
      EXPECT_FALSE(session().poll_enabled());
    }
    EXPECT_FALSE(session().poll_enabled()) << "the inner exchange must not let the poll in";
  }
  EXPECT_TRUE(session().poll_enabled());
}

struct WaitingCase {
  const char* name;
  const char* waiting;  // a console command that puts bytes on the line before the operation
  bool terminal;
};

void PrintTo(const WaitingCase& c, std::ostream* os) { *os << c.name; }

class WaitingBytes : public BoardTest, public testing::WithParamInterface<WaitingCase> {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    start_reset_board();
    board->poke(0xF031, 0x12);  // main display
    board->poke(0xF036, 0x05);  // clock divider
    board->command("autostart on");
    session().terminal.active = GetParam().terminal ? 1 : 0;
  }

  // Puts the case's bytes on the line and waits until all of them wait on the loader's side.
  std::string put_waiting() {
    rec->views.clear();
    board->command(GetParam().waiting);
    std::string sent;
    const std::string cmd = GetParam().waiting;
    if (cmd.rfind("flood ", 0) == 0) sent = flood_text(std::stoul(cmd.substr(6)));
    if (cmd.rfind("nul ", 0) == 0) sent = std::string(std::stoul(cmd.substr(4)), '\0');
    if (cmd.rfind("announce ", 0) == 0) sent = *unescape(cmd.substr(9));
    EXPECT_TRUE(wait_waiting(static_cast<int>(std::min<std::size_t>(sent.size(), 4000))));
    return sent;
  }

  void expect_handed_to_the_poll(const std::string& sent, const std::string& trace) {
    if (GetParam().terminal) {
      // The terminal shows them at the poll's next frame.
      poll_until([&] { return rec->views[View::Terminal].size() >= sent.size(); });
      EXPECT_EQ(rec->views[View::Terminal].substr(0, sent.size()), sent);
    } else {
      EXPECT_TRUE(rec->views[View::Terminal].empty());
      EXPECT_NE(trace.find("exchange: " + std::to_string(sent.size()) + " bytes that were waiting dropped\n"),
                std::string::npos)
          << trace.substr(0, 400);
    }
  }

  // Runs op with the waiting bytes on the line; the trace it wrote.
  std::string run(const std::function<void()>& op) {
    const std::string sent = put_waiting();
    app().debug = 1;
    testing::internal::CaptureStdout();
    op();
    std::string trace = testing::internal::GetCapturedStdout();
    app().debug = 0;
    expect_handed_to_the_poll(sent, trace);
    EXPECT_TRUE(session().poll_enabled());
    return trace;
  }
};

TEST_P(WaitingBytes, AreNotTheIoWindowsAnswer) {
  run([] { disp_io(); });
  EXPECT_EQ(field(Field::IoDisplay), "$12");
  EXPECT_EQ(rec->status, "Reset");
}

TEST_P(WaitingBytes, AreNotTheClockDivider) {
  std::optional<std::uint8_t> d;
  run([&] { d = read_clock_divider(); });
  EXPECT_EQ(d, std::optional<std::uint8_t>(0x05));
}

TEST_P(WaitingBytes, AreNotTheAutostartFlag) {
  int flag = -1;
  run([&] { flag = read_autostart(); });
  EXPECT_EQ(flag & 0xFF, 0x01);
  EXPECT_EQ(rec->autostart_check, std::optional<bool>(true));
}

TEST_P(WaitingBytes, AreNotTheVersionInformation) {
  run([] { do_version_info(); });
  EXPECT_EQ(field(Field::Version2), "1.3") << "the monitor's version";
}

TEST_P(WaitingBytes, AreNotTheRegisterDump) {
  CpuRegisters regs;
  regs.pc = 0x4321;
  board->set_registers(regs);
  run([] { disp_cpu_reg(); });
  EXPECT_EQ(field(Field::Pc), "$4321");
}

TEST_P(WaitingBytes, AreNotTheWalkersRows) {
  board->poke(0x4000, 0x5A);
  app().start_addr = 0x4000;
  app().end_addr = 0x400F;
  run([] { open_mem_window(); });
  EXPECT_EQ(app().mem_shadow[0x4000], 0x5A);
  EXPECT_FALSE(walker_last_fetch().ended_early);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, WaitingBytes,
    testing::Values(WaitingCase{"line_of_100_kb", "flood 100000", false},
                    WaitingCase{"line_of_100_kb_terminal_open", "flood 100000", true},
                    WaitingCase{"nul_bytes", "nul 4000", false},
                    WaitingCase{"half_a_dump", "announce \\r\\nregister dump\\r\\nPC  = $77", false},
                    WaitingCase{"prompt_and_digits", "announce \\r\\nF031: AA\\r\\n# AA AA", true}),
    [](const testing::TestParamInfo<WaitingCase>& info) { return std::string(info.param.name); });

// Announcements among the waiting bytes are not acted on: opening a window or starting an
// exchange from the start of this one would nest exchanges.
TEST_F(BoardTest, AnnouncementsWaitingBeforeARequestAreNotActedOn) {
  start_board();
  open_board();
  do_reset();
  rec->clear();
  board->command("announce Starting ...\\r\\nMemory display\\r\\n\\r\\nregister dump\\r\\n");
  ASSERT_TRUE(wait_waiting(40));
  do_connect();
  EXPECT_EQ(rec->status, "Connected");
  EXPECT_EQ(count_events("status Running"), 0u);
  EXPECT_EQ(count_events("status Single Step"), 0u);
  EXPECT_TRUE(rec->windows.empty());
}

using PollInExchange = BoardTest;

// The poll's kept tail ends while an exchange owns the port, even one that took bytes without
// a write of its own: what arrives afterwards does not follow it.
TEST_F(PollInExchange, TailIsDroppedWhileAnExchangeOwnsThePort) {
  PtyPair pty;
  open_pty(pty);
  set_status(BoardState::Running);
  feed(pty, "Trelliq ROM moni");
  ASSERT_EQ(rec->status, "Running");
  const unsigned long writes = session().writes();
  {
    Exchange exchange;
    ASSERT_TRUE(pty.send("xx\r\n"));
    ASSERT_TRUE(wait_waiting(4));
    EXPECT_EQ(Exchange().read_line().text, "xx\r\n");
    poll_port();  // the event pump runs the poll inside the exchange
  }
  ASSERT_EQ(session().writes(), writes) << "no write ended the tail";
  feed(pty, "tor");
  EXPECT_EQ(rec->status, "Running");
  EXPECT_EQ(count_events("status Reset"), 0u);
}

// reset_core() puts the whole core back: a test never resets a module by hand.
TEST_F(PollInExchange, ResetPutsEveryModuleBack) {
  {
    PtyPair pty;
    open_pty(pty);
    set_status(BoardState::Running);
    feed(pty, "Trelliq ROM moni");  // the poll keeps a tail
    fetch_memory(0x4000, 0x400F);   // a fetch that ends early on a silent line
    ASSERT_TRUE(walker_last_fetch().ended_early);
    const int fd = session().descriptor();
    reset_core();
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the open port was closed";
    EXPECT_FALSE(session().has_port());
  }
  EXPECT_FALSE(walker_last_fetch().ended_early);
  EXPECT_EQ(walker_last_fetch().requested, 0u);
  EXPECT_EQ(&frontend(), rec.get()) << "the installed front end stays";

  PtyPair pty;
  open_pty(pty);
  set_status(BoardState::Running);
  feed(pty, "tor");
  EXPECT_EQ(rec->status, "Running") << "a tail from before the reset completed an announcement";
}

}  // namespace
