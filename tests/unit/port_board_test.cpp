// The port layer and the channel against the virtual board: listing, opening, exchanges.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "board_session.h"
#include "core_reset.h"
#include "core/app_state.h"
#include "core/monitor/channel.h"
#include "core/serial/port.h"
#include "temp_dir.h"
#include "virtual_board.h"

using test_support::TempDir;

class PortBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_core();
    ASSERT_TRUE(boards.ready());
    BoardOptions o;
    o.name = "portboard";
    board = &boards.start(o);
    ASSERT_TRUE(board->serving()) << board->last_error();
  }
  void TearDown() override {
    boards.close();
    board = nullptr;
    reset_core();
  }

  BoardSession boards{"trelliq-portboard"};
  VirtualBoard* board = nullptr;
};

TEST_F(PortBoardTest, PublishedBoardIsListedOpenedAndAnswers) {
  ASSERT_FALSE(board->published_path().empty());
  get_avail_ports();
  int row = find_port_row(board->published_path());
  ASSERT_GE(row, 0);
  EXPECT_TRUE(app().port_table[row].is_virtual);
  EXPECT_EQ(app().port_table[row].device, board->slave_path());

  ASSERT_TRUE(open_port(board->published_path())) << last_open_error();

  // The connect probe is answered with the prompt.
  ASSERT_EQ(test_write("xy\n", 3), 3);
  EXPECT_EQ(Exchange().wait_for_prompt(), 0);
  EXPECT_TRUE(board->wait_received("xy\n", 2000));

  // A register dump: the marker line, then seven register lines with their "$".
  ASSERT_EQ(Exchange().send_cmd(CMD_RDUMP), 6);
  MarkerResult m = Exchange().wait_for_marker({"register dump"});
  ASSERT_TRUE(m.found()) << m.line;
  for (int i = 0; i < 7; ++i) {
    AnswerLine l = Exchange().read_line();
    EXPECT_EQ(l.status, LineStatus::Line) << i;
    EXPECT_NE(l.text.find('$'), std::string::npos) << l.text;
  }
  EXPECT_EQ(Exchange().wait_for_prompt(), 0);
}

TEST_F(PortBoardTest, BoardThatHangsUpFailsTheReader) {
  ASSERT_TRUE(open_port(board->slave_path())) << last_open_error();
  board->command("hangup");
  // The hang-up reaches us at once: the reader fails instead of waiting for silence.
  const auto start = std::chrono::steady_clock::now();
  AnswerLine l = Exchange().read_line();
  for (int i = 0; i < 50 && l.status != LineStatus::Error; ++i) l = Exchange().read_line();
  EXPECT_EQ(l.status, LineStatus::Error);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
