// Shared set-up of the inspector tests: a private runtime directory, a recording front end,
// and an in-process virtual board the loader is connected to (or offline mode).
//   inspect_board()       the options of the inspectors' board: published, named after the test
//   InspectTest           fresh AppState per case; the port closed and the board stopped after it
//   connect_board()       start a board named after the test and open its slave as the session's port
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

#include "board_session.h"
#include "core_reset.h"
#include "core/app_state.h"
#include "recording_frontend.h"
#include "core/serial/port.h"
#include "temp_dir.h"
#include "virtual_board.h"

inline BoardOptions inspect_board() {
  BoardOptions o;
  o.name = test_support::test_board_name();
  return o;
}

class InspectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_core();
    ASSERT_TRUE(session_.ready());
  }
  void TearDown() override {
    session_.close();
    reset_core();
  }

  void connect_board() { session_.connect(inspect_board(), BoardState::Connected); }

  static void start_offline() {
    ::go_offline();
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
  BoardSession session_{"trelliq-inspect"};
};
