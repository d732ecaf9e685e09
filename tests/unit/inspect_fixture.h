// Shared set-up of the inspector tests: a private runtime directory, a recording front end,
// and an in-process virtual board the loader is connected to (or offline mode).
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

#include "app/app_state.h"
#include "recording_frontend.h"
#include "serial/port.h"
#include "virtual_board.h"

class InspectRuntimeDir {
 public:
  InspectRuntimeDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "trelliq-inspect.XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path_ = buf.data();
  }
  ~InspectRuntimeDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class InspectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_app_state();
    ASSERT_FALSE(runtime_.path().empty());
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
  }
  void TearDown() override {
    if (port_for(opened_)) close_port(opened_);
    board_.reset();
    reset_app_state();
  }

  void connect_board() {
    BoardOptions o;
    o.name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : o.name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    board_ = std::make_unique<VirtualBoard>(o);
    ASSERT_TRUE(board_->start()) << board_->last_error();
    app().hport = open_port(board_->slave_path());
    opened_ = app().hport;
    ASSERT_TRUE(app().hport.is_device()) << last_open_error();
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

  VirtualBoard& board() { return *board_; }

  RecordingFrontend rec;

 private:
  InspectRuntimeDir runtime_;
  std::unique_ptr<VirtualBoard> board_;
  PortHandle opened_ = INVALID_PORT;
};
