// Shared set-up of the run control, poll, autostart and register tests.
//   BoardTest            fresh AppState, a recording front end, own XDG_RUNTIME_DIR
//   start_board()        an in-process virtual board (the one board fixture, BoardSession)
//   open_board()         its slave opened as the session's port
//   start_reset_board()  start_board(), open_board() and a reset: state Reset
//   feed(pty, text)      text from the board's side, polled in one read once it all waits
//   open_pty(pty)        a pseudo-terminal the test plays the board on, as the session's port
//   wait_waiting(n)      until n bytes wait on the loader's side of the port
//   poll_until(cond)     run the poll and the session's due timers (as the main loop would)
//                        until cond holds (five seconds at most)
//   fields_of(regs)      the register window's fields as the board's registers read
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/app_state.h"
#include "core_reset.h"
#include "core/handlers.h"
#include "core/monitor/channel.h"
#include "port_waits.h"
#include "pty_pair.h"
#include "recording_frontend.h"
#include "board_session.h"
#include "core/serial/port.h"
#include "virtual_board.h"

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.ready());
    reset_core();
    rec = std::make_unique<RecordingFrontend>();
  }

  void TearDown() override {
    session_.close();
    board = nullptr;
    reset_core();
    rec.reset();
  }

  void start_board(BoardOptions options = {}) {
    options.publish = false;
    board = &session_.start(options);
    ASSERT_TRUE(board->serving()) << board->last_error();
  }

  void open_board() {
    ASSERT_TRUE(open_port(board->slave_path())) << last_open_error();
  }

  void start_reset_board() {
    start_board();
    open_board();
    do_reset();
    ASSERT_EQ(app().board_state, BoardState::Reset);
  }

  static void feed(PtyPair& pty, const std::string& text) {
    ASSERT_TRUE(pty.send(text));
    ASSERT_TRUE(wait_waiting(static_cast<int>(text.size())));
    poll_port();
  }

  static void open_pty(PtyPair& pty) {
    ASSERT_TRUE(pty.ok()) << pty.error();
    ASSERT_TRUE(open_port(pty.slave_path())) << last_open_error();
  }

  static bool poll_until(const std::function<bool()>& cond, int timeout_ms = 5000) {
    return run_line_until(cond, timeout_ms);
  }

  // The value after the "$" of a register field.
  static long field_value(const std::string& text) {
    if (text.empty() || text[0] != '$') return -1;
    return hex_to_int(std::string_view(text).substr(1));
  }

  std::string field(Field f) const {
    auto it = rec->fields.find(f);
    return it == rec->fields.end() ? std::string() : it->second;
  }

  void expect_fields_show(const CpuRegisters& r) const {
    EXPECT_EQ(field_value(field(Field::Pc)), r.pc) << field(Field::Pc);
    EXPECT_EQ(field_value(field(Field::Ir)), r.ir) << field(Field::Ir);
    EXPECT_EQ(field_value(field(Field::Acc)), r.acc) << field(Field::Acc);
    EXPECT_EQ(field_value(field(Field::X)), r.x) << field(Field::X);
    EXPECT_EQ(field_value(field(Field::Sp)), r.sp) << field(Field::Sp);
    EXPECT_EQ(field_value(field(Field::Iv)), r.iv) << field(Field::Iv);
    const Field flags[] = {Field::FlagI, Field::FlagO, Field::FlagN, Field::FlagZ, Field::FlagC};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(field(flags[i]), (r.sr >> (4 - i)) & 1 ? "1" : "0") << "flag " << i;
  }

  std::size_t count_events(const std::string& event) const {
    std::size_t n = 0;
    for (const auto& e : rec->events) n += e == event;
    return n;
  }

  std::unique_ptr<RecordingFrontend> rec;
  VirtualBoard* board = nullptr;

 private:
  BoardSession session_{"trelliq-runctl"};
};

// A complete register dump as the monitor sends it after its header line.
inline std::string dump_lines(const char* pc, const char* ir, const char* acc, const char* sr, const char* x,
                              const char* sp, const char* iv) {
  return std::string("PC  = $") + pc + "\r\nIR  = $" + ir + "\r\nACC = $" + acc + "\r\nSR  = $" + sr +
         "\r\nX   = $" + x + "\r\nSP  = $" + sp + "\r\nIV  = $" + iv + "\r\n\r\n# ";
}
