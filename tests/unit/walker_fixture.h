// Shared set-up of the walker and navigation tests.
//   WalkerTest            own runtime directory, fresh AppState, a recording front end
//   start_board(opts)     an in-process virtual board, opened as the loader's port
//   start_peer()          a bare pseudo-terminal whose far end the test writes itself
//   peer_write(text)      bytes from the "board" side of that pseudo-terminal
//   answer_next_request(text)  text from that side once the loader's next request line has come
//                         (an answer is what arrives after its request)
//   md_requests()         how many md requests the virtual board has received
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "board_session.h"
#include "core_reset.h"
#include "core/app_state.h"
#include "core/monitor/frontend.h"
#include "recording_frontend.h"
#include "core/serial/port.h"
#include "temp_dir.h"
#include "virtual_board.h"

class WalkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.ready());
    reset_core();
  }

  void TearDown() override {
    join_answer();
    session_.close();
    board_ = nullptr;
    if (peer_ >= 0) close(peer_);
  }

  // The board answers at full speed unless opts say otherwise.
  void start_board(BoardOptions opts = {}) {
    opts.name = "walker" + std::to_string(getpid());
    board_ = &session_.connect(opts, BoardState::Connected);
    ASSERT_TRUE(board_->serving()) << board_->last_error();
    ASSERT_TRUE(session().connected()) << last_open_error();
  }

  void start_peer() {
    peer_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(peer_, 0);
    ASSERT_EQ(grantpt(peer_), 0);
    ASSERT_EQ(unlockpt(peer_), 0);
    open_loader_port(ptsname(peer_));
  }

  void peer_write(const std::string& text) {
    ASSERT_EQ(write(peer_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  void answer_next_request(const std::string& text) {
    join_answer();
    answer_ = std::thread([this, text] {
      std::string line;
      char c;
      while (line.find('\n') == std::string::npos) {
        pollfd p{peer_, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0 || read(peer_, &c, 1) != 1) return;
        line += c;
      }
      answered_ += line;
      [[maybe_unused]] ssize_t n = write(peer_, text.data(), text.size());
    });
  }

  // Everything the loader has written to the peer so far.
  std::string peer_read() {
    join_answer();
    std::string out = std::move(answered_);
    answered_.clear();
    char buf[256];
    int flags = fcntl(peer_, F_GETFL);
    fcntl(peer_, F_SETFL, flags | O_NONBLOCK);
    for (ssize_t n; (n = read(peer_, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    fcntl(peer_, F_SETFL, flags);
    return out;
  }

  int md_requests() const {
    std::string got = board_->received();
    int n = 0;
    for (std::size_t at = got.find("md "); at != std::string::npos; at = got.find("md ", at + 1)) ++n;
    return n;
  }

  const std::string& view() { return rec_.views[View::Memory]; }

  RecordingFrontend rec_;
  VirtualBoard* board_ = nullptr;

 private:
  void open_loader_port(const std::string& path) {
    ASSERT_TRUE(open_port(path)) << last_open_error();
    app().board_state = BoardState::Connected;
  }

  void join_answer() {
    if (answer_.joinable()) answer_.join();
  }

  BoardSession session_{"walker-test"};
  int peer_ = -1;
  std::thread answer_;
  std::string answered_;  // request lines the answering thread took
};
