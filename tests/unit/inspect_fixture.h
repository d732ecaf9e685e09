// Shared set-up of the inspector tests: a private runtime directory, a recording front end,
// and an in-process virtual board the loader is connected to (or offline mode).
//   InspectBoard          the runtime directory, board and port of one case (unit and window tests)
//   InspectTest           fresh AppState per case; the port closed and the board stopped after it
//   connect_board()       start a board named after the test and open its slave as app().hport
//   go_offline()          offline mode as the options set it up
//   capture_trace(f)      the debug trace that f writes
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "recording_frontend.h"
#include "core/serial/port.h"
#include "temp_dir.h"
#include "virtual_board.h"

class InspectBoard {
 public:
  bool ready() const { return !runtime_.path().empty(); }
  // Starts a board named after the test and opens its slave as app().hport.
  void connect() {
    BoardOptions o;
    o.name = test_support::test_board_name();
    board_ = std::make_unique<VirtualBoard>(o);
    ASSERT_TRUE(board_->start()) << board_->last_error();
    app().hport = open_port(board_->slave_path());
    opened_ = app().hport;
    ASSERT_TRUE(app().hport.is_device()) << last_open_error();
  }
  void close() {
    if (port_for(opened_)) close_port(opened_);
    opened_ = INVALID_PORT;
    board_.reset();
  }
  VirtualBoard& board() { return *board_; }

 private:
  test_support::ScopedRuntimeDir runtime_{"trelliq-inspect"};
  std::unique_ptr<VirtualBoard> board_;
  PortHandle opened_ = INVALID_PORT;
};

class InspectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_app_state();
    ASSERT_TRUE(session_.ready());
  }
  void TearDown() override {
    session_.close();
    reset_app_state();
  }

  void connect_board() {
    session_.connect();
    app().board_state = BoardState::Connected;
  }

  static void go_offline() {
    app().offline = 1;
    app().hport = OFFLINE_PORT;
    app().board_state = BoardState::Offline;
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

  VirtualBoard& board() { return session_.board(); }

  RecordingFrontend rec;

 private:
  InspectBoard session_;
};
