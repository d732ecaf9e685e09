// Boards on another machine: a real ser2net on 127.0.0.1, started by the test in front of a
// virtual board, reached through socket://, tcp:// and rfc2217://.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "board_session.h"
#include "child_process.h"
#include "core/app_state.h"
#include "core/handlers.h"
#include "core/inspect/walker.h"
#include "core/monitor/channel.h"
#include "core/monitor/load.h"
#include "core/monitor/reconnect.h"
#include "core/monitor/run_control.h"
#include "core/serial/port.h"
#include "core_reset.h"
#include "recording_frontend.h"
#include "ser2net_server.h"
#include "temp_dir.h"
#include "virtual_board.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::string_literals;

struct Route {
  const char* scheme;
  Ser2net::Kind kind;
  const char* server_line;  // what ser2net sets on the board's terminal before a client asks
};

void PrintTo(const Route& r, std::ostream* os) { *os << r.scheme; }

class Ser2netBoard : public ::testing::TestWithParam<Route> {
 protected:
  void SetUp() override {
    reset_core();
    ASSERT_TRUE(session_.ready());
    board_ = &session_.start();
    ASSERT_TRUE(board_->serving()) << board_->last_error();
    ASSERT_TRUE(server_.start(board_->slave_path(), GetParam().kind, GetParam().server_line))
        << server_.error();
    url_ = server_.url(GetParam().scheme);
  }
  void TearDown() override {
    if (session().has_port()) session().close_port();
    reset_core();
    server_.stop();
    session_.close();
  }

  void open_board() {
    open_and_reset(url_);
    ASSERT_TRUE(session().connected()) << last_open_error();
    ASSERT_EQ(rec_.status, "Reset") << server_.log();
    ASSERT_TRUE(rec_.events_starting("message_box").empty()) << rec_.events_starting("message_box")[0];
  }

  static bool poll_until(const std::function<bool()>& cond, int timeout_ms = 5000) {
    return run_line_until(cond, timeout_ms);
  }

  BoardSession session_{"trelliq-ser2net"};
  RecordingFrontend rec_;
  VirtualBoard* board_ = nullptr;
  Ser2net server_{session_.dir().string()};
  std::string url_;
};

TEST_P(Ser2netBoard, StartUpSetsTheLineOnTheServersTerminal) {
  open_board();
  EXPECT_EQ(board_->received(), "\x03") << "the reset byte and nothing else";
  termios t{};
  ASSERT_TRUE(board_->line_settings(t));
  EXPECT_EQ(cfgetospeed(&t), B38400);
  EXPECT_EQ(cfgetispeed(&t), B38400);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_TRUE(t.c_cflag & CSTOPB) << "two stop bits";
  EXPECT_FALSE(t.c_cflag & PARENB) << "no parity";
  EXPECT_FALSE(t.c_cflag & CRTSCTS) << "no hardware flow control";
  EXPECT_FALSE(t.c_iflag & (IXON | IXOFF)) << "no XON/XOFF";
}

TEST_P(Ser2netBoard, LoadWalkerStepAndTerminal) {
  open_board();

  // Load: every example lands in the board's RAM.
  BoardSession files("trelliq-ser2net-load");
  const auto examples = example_programs(TRELLIQ_SOURCE_DIR);
  ASSERT_FALSE(examples.empty());
  for (const auto& example : examples) {
    SCOPED_TRACE(example.string());
    board_->clear_received();
    rec_.clear();
    rec_.file_answer = example.string();
    load_ram();
    EXPECT_EQ(rec_.status, "Loaded \"" + example.string() + "\" successfully");
    EXPECT_EQ(board_->received(), "load\n" + file_text(example));
    for (const auto& [addr, value] : ram_data_bytes(file_text(example)))
      ASSERT_EQ(board_->memory(static_cast<std::uint16_t>(addr), 1).at(0), value) << std::hex << addr;
  }

  // The walker's fetch of all 64 KiB.
  for (unsigned a = 0; a < 0x10000; ++a)
    board_->poke(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(a * 7 + a / 256));
  rec_.create_window(Win::Memory);
  app().start_addr = 0;
  app().end_addr = 0xFFFF;
  do_disp_mem(0, 0xFFFF, WalkerView::HexDump, 1);
  const std::vector<std::uint8_t> memory = board_->memory(0, 0x10000);
  unsigned differ = 0;
  for (unsigned a = 0; a < 0x10000; ++a) differ += app().mem_shadow[a] != memory[a];
  EXPECT_EQ(differ, 0u);
  EXPECT_EQ(walker_last_fetch().received, 0x10000u);

  // A step shows the registers the board has after it.
  CpuRegisters regs;
  regs.pc = 0x4100;
  regs.acc = 0xFF;
  board_->set_registers(regs);
  rec_.clear();
  do_step();
  EXPECT_EQ(rec_.status, "Single Step");
  char pc[8];
  std::snprintf(pc, sizeof pc, "$%04X", board_->registers().pc);
  EXPECT_NE(board_->registers().pc, 0x4100) << "the board stepped";
  EXPECT_EQ(rec_.fields[Field::Pc], pc);

  // The terminal: keys go out one by one, the board's echo and answer come back.
  session().terminal.active = true;
  rec_.views.clear();
  board_->clear_received();
  for (char c : std::string("info\n")) ASSERT_EQ(test_write(&c, 1), 1);
  EXPECT_TRUE(poll_until([&] { return rec_.views[View::Terminal].find("# ") != std::string::npos; }))
      << rec_.views[View::Terminal];
  EXPECT_EQ(board_->received(), "info\n");
  EXPECT_NE(rec_.views[View::Terminal].find("info\r\n"), std::string::npos) << rec_.views[View::Terminal];
  session().terminal.active = false;
}

TEST_P(Ser2netBoard, EveryByteValuePassesBothWays) {
  open_board();
  board_->clear_received();
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  all += "\r\x00\xff\r\n"s;
  // The board's console escapes: the byte values from the board.
  std::string announce = "announce ";
  for (unsigned char c : all) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    announce += buf;
  }
  board_->command(announce);
  std::string got;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (got.find(all) == std::string::npos && Clock::now() < deadline) {
    if (session().wait_readable(100) < 0) break;
    char buf[512];
    long n = session().read(buf, sizeof buf);
    if (n < 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  // Whatever the reset left on the line may come first; the bytes themselves come whole.
  ASSERT_NE(got.find(all), std::string::npos);
  EXPECT_EQ(got.substr(got.find(all)), all);
  // And to the board: every value as it is, 0xFF never doubled, no NUL after a CR, nothing added.
  const std::string& keys = all;
  ASSERT_EQ(test_write(keys.data(), keys.size()), static_cast<long>(keys.size()));
  EXPECT_TRUE(board_->wait_received(keys, 5000));
  EXPECT_EQ(board_->received().substr(0, keys.size()), keys);
}

TEST_P(Ser2netBoard, ServerStoppedIsALostLineAndTheLoaderIsBackWhenItServesAgain) {
  app().portname = url_;
  open_board();
  server_.stop();
  // The connection's end is a lost line, seen by the poll as a hang-up is on a local line.
  EXPECT_TRUE(poll_until([] { return app().board_state == BoardState::NotConnected; }));
  EXPECT_EQ(rec_.status, "Not connected");
  EXPECT_FALSE(session().has_port());
  EXPECT_EQ(session().lost_reason(), "the server closed the connection");
  EXPECT_TRUE(line_watch_active());

  // While nobody serves the port the loader waits, idle and usable.
  const unsigned long writes = session().writes();
  poll_until([] { return false; }, 1200);
  EXPECT_EQ(app().board_state, BoardState::NotConnected);
  EXPECT_TRUE(line_watch_active());
  EXPECT_EQ(session().writes(), writes);

  board_->clear_received();
  ASSERT_TRUE(server_.restart()) << server_.error();
  const auto since = Clock::now();
  EXPECT_TRUE(poll_until([] { return app().board_state == BoardState::Connected; }))
      << "the loader never came back";
  EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count(), 2500);
  EXPECT_TRUE(session().connected());
  EXPECT_EQ(app().portname, url_);
  EXPECT_FALSE(line_watch_active());
  EXPECT_EQ(session().writes(), writes) << "nothing is sent on the way back";
  // And the line works: a reset is answered through the new connection.
  rec_.clear();
  do_reset();
  EXPECT_EQ(rec_.status, "Reset");
  EXPECT_EQ(board_->received(), "\x03");
}

// The command-line companion reaches the same board: by -p, and by TRELLIQ_PORT.
TEST_P(Ser2netBoard, CtlLoadsAndVerifiesAnExample) {
  const auto examples = example_programs(TRELLIQ_SOURCE_DIR);
  ASSERT_FALSE(examples.empty());
  const std::string path = examples.front().string();
  ChildResult r = run_child({TRELLIQ_CTL_BIN, "-p", url_, "load", "--verify", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
  EXPECT_NE(board_->received().find("load\n" + file_text(path)), std::string::npos);
  for (const auto& [addr, value] : ram_data_bytes(file_text(path)))
    ASSERT_EQ(board_->memory(static_cast<std::uint16_t>(addr), 1).at(0), value) << std::hex << addr;

  setenv("TRELLIQ_PORT", url_.c_str(), 1);
  board_->clear_received();
  r = run_child({TRELLIQ_CTL_BIN, "reset"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(board_->received(), "\x03");
  // A network name that does not parse is a usage error; nothing is sent.
  setenv("TRELLIQ_PORT", (std::string(GetParam().scheme) + "://127.0.0.1").c_str(), 1);
  board_->clear_received();
  r = run_child({TRELLIQ_CTL_BIN, "reset"});
  unsetenv("TRELLIQ_PORT");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the port number is missing"), std::string::npos) << r.err;
  EXPECT_EQ(board_->received(), "");
}

// With kickolduser a client that connects takes the board from the loader. The loader lets it
// have the board: a script's load completes while the loader is open on the same board, both a
// short one and one that lasts several of the watch's intervals.
TEST_P(Ser2netBoard, AScriptsLoadCompletesWhileTheLoaderIsOpenOnTheSameBoard) {
  std::string records;
  char line[64];
  for (unsigned a = 0x4000; a < 0x4400; a += 16) {
    std::snprintf(line, sizeof line, "%04X:", a);
    records += line;
    for (unsigned i = 0; i < 16; ++i) {
      std::snprintf(line, sizeof line, " %02X", (a + i * 5) & 0xFF);
      records += line;
    }
    records += "\r\n";
  }
  const std::string long_program = (session_.dir() / "long.ram").string();
  {
    std::ofstream out(long_program, std::ios::binary);
    out << records << "END\r\n";
  }
  for (const std::string& path :
       {std::string(TRELLIQ_SOURCE_DIR) + "/examples/led_counter.ram", long_program}) {
    SCOPED_TRACE(path);
    if (session().has_port()) session().close_port();
    reset_core();
    rec_.clear();
    rec_.views.clear();
    app().portname = url_;
    open_board();
    session().terminal.active = true;
    Child ctl = Child::spawn({TRELLIQ_CTL_BIN, "-p", url_, "load", path, "--verify"});
    ASSERT_TRUE(ctl.ok());
    // The loader runs its poll and its timers meanwhile, as its main loop would.
    EXPECT_TRUE(poll_until([&] { return !ctl.running(); }, 60000)) << "the script did not end";
    EXPECT_EQ(ctl.wait(1000), 0) << ctl.err();
    EXPECT_NE(ctl.out().find("verified"), std::string::npos) << ctl.out();
    for (const auto& [addr, value] : ram_data_bytes(file_text(path)))
      ASSERT_EQ(board_->memory(static_cast<std::uint16_t>(addr), 1).at(0), value) << std::hex << addr;

    // The loader says who has the board, and does not take it back by itself.
    EXPECT_TRUE(poll_until(line_taken));
    EXPECT_EQ(app().board_state, BoardState::NotConnected);
    EXPECT_EQ(rec_.connection, "taken by another client of " + url_);
    const std::string& term = rec_.views[View::Terminal];
    ASSERT_NE(term.find("[line lost: "), std::string::npos) << term;
    EXPECT_EQ(term.substr(term.find("[line lost: ")),
              "[line lost: the server closed the connection]\n"
              "[line taken: another client of the server took the board]\n");
    const unsigned long tries = session().watch.tries;
    poll_until([] { return false; }, 1200);
    EXPECT_FALSE(session().has_port());
    EXPECT_FALSE(line_watch_active());
    EXPECT_EQ(session().watch.tries, tries) << "no connection of its own";

    // The next operation the user starts connects again.
    board_->clear_received();
    rec_.clear();
    do_reset();
    EXPECT_EQ(rec_.status, "Reset");
    EXPECT_EQ(board_->received(), "\x03");
    EXPECT_EQ(rec_.connection, url_ + " 38400 8N2");
    EXPECT_FALSE(line_taken());
  }
}

// A client that still has the board keeps it until the user starts an operation; that operation
// takes it back, as the user asked, and the client loses its line.
TEST_P(Ser2netBoard, TheUsersNextOperationTakesTheBoardBackFromTheClientThatHasIt) {
  app().portname = url_;
  open_board();
  Child holder = Child::spawn({TRELLIQ_CTL_BIN, "-p", url_, "expect", "never sent", "--timeout", "60"});
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(poll_until(line_taken)) << rec_.connection;
  poll_until([] { return false; }, 1200);
  EXPECT_TRUE(holder.running()) << "the loader took the board back by itself: " << holder.err();
  EXPECT_FALSE(session().has_port());

  rec_.clear();
  board_->clear_received();
  do_step();
  EXPECT_EQ(rec_.status, "Single Step");
  EXPECT_EQ(rec_.connection, url_ + " 38400 8N2");
  EXPECT_FALSE(line_taken());
  EXPECT_EQ(holder.wait(10000), 4);
  EXPECT_NE(holder.err().find("the line to the board was lost: the server closed the connection"),
            std::string::npos)
      << holder.err();
}

// The board was taken, and then the server went away: the next operation finds nobody serving the
// port and starts the watch, which picks the server up when it serves again.
TEST_P(Ser2netBoard, AServerStoppedAfterTheBoardWasTakenIsWatchedFromTheNextOperationOn) {
  app().portname = url_;
  open_board();
  ChildResult r = run_child({TRELLIQ_CTL_BIN, "-p", url_, "reset"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(poll_until(line_taken)) << rec_.connection;
  server_.stop();

  rec_.clear();
  do_reset();
  EXPECT_EQ(app().board_state, BoardState::NotConnected);
  EXPECT_FALSE(line_taken());
  EXPECT_TRUE(line_watch_active());
  EXPECT_EQ(rec_.connection, LINE_LOST_TEXT);

  ASSERT_TRUE(server_.restart()) << server_.error();
  EXPECT_TRUE(poll_until([] { return app().board_state == BoardState::Connected; })) << "never picked up";
  EXPECT_EQ(rec_.connection, url_ + " 38400 8N2");
}

INSTANTIATE_TEST_SUITE_P(Routes, Ser2netBoard,
                         ::testing::Values(Route{"socket", Ser2net::Kind::Raw, "38400n82"},
                                           Route{"tcp", Ser2net::Kind::Raw, "38400n82"},
                                           // The server starts the line at 9600 8N1: only the
                                           // negotiation makes it 38400 8N2.
                                           Route{"rfc2217", Ser2net::Kind::Rfc2217, "9600n81"}),
                         [](const auto& info) { return std::string(info.param.scheme); });

}  // namespace
