// Shared set-up of the virtual board tests: the board fixture (BoardSession: a private runtime
// directory and the board), a board named after the test, and a client on its slave.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board_client.h"
#include "board_session.h"
#include "temp_dir.h"
#include "virtual_board.h"

// Every test gets its own runtime directory, so boards of parallel tests never meet.
class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    ASSERT_TRUE(session_.ready());
    runtime_ = session_.dir().string();
  }

  BoardOptions options() const {
    BoardOptions o;
    o.name = test_support::test_board_name();
    return o;
  }

  // Starts the board and opens a client on it.
  void start(BoardOptions o) {
    board_ = &session_.start(std::move(o));
    ASSERT_TRUE(board_->serving()) << board_->last_error();
    ASSERT_TRUE(client_.open(board_->slave_path()));
  }
  void start() { start(options()); }

  // Sends a request and reads its answer up to the prompt.
  std::string ask(std::string_view request, int timeout_ms = 5000) {
    client_.send(request);
    std::string answer = client_.read_until("# ", timeout_ms);
    EXPECT_TRUE(client_.found()) << "no prompt after " << ::testing::PrintToString(std::string(request))
                                 << ", got " << ::testing::PrintToString(answer);
    return answer;
  }

  test_support::TempDir tmp_{"trelliq-sim-test"};
  BoardSession session_{"trelliq-sim-run"};
  std::string runtime_;
  VirtualBoard* board_ = nullptr;
  BoardClient client_;
};

// The answer split into lines, each with its line end, the prompt as a last line of its own.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t lf = text.find('\n', i);
    if (lf == std::string::npos) {
      lines.push_back(text.substr(i));
      break;
    }
    lines.push_back(text.substr(i, lf + 1 - i));
    i = lf + 1;
  }
  return lines;
}
