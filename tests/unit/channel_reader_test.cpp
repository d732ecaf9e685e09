// The line reader for answers and the marker waits.
#include <gtest/gtest.h>

#include "core/monitor/channel.h"
#include "core_reset.h"
#include "port_fixture.h"

using ReaderTest = PortTest;

// The gaps of 100, 400 and 400 ms are each shorter than the silence of about one second that ends
// a read, so the three pieces must come back as one line, line end included.
TEST_F(ReaderTest, LineArrivingInPiecesComesBackWhole) {
  open_pty();
  ASSERT_EQ(Exchange().send_cmd(CMD_RDUMP), 6);
  pty.send_later({{100, "regi"}, {400, "ster "}, {400, "dump\r\n"}});
  AnswerLine l = Exchange().read_line();
  EXPECT_EQ(l.status, LineStatus::Line);
  EXPECT_EQ(l.text, "register dump\r\n");
  EXPECT_TRUE(l.ok());
}

// A prompt has no line end, so the reader must recognise it by nothing following it. Both bytes
// are waiting before the clock starts; the 500 ms limit then shows that no silence was waited out.
TEST_F(ReaderTest, PromptWithNothingAfterItCompletesAtOnce) {
  open_pty();
  ASSERT_TRUE(pty.send("# "));
  ASSERT_TRUE(wait_waiting(2));
  const auto start = std::chrono::steady_clock::now();
  AnswerLine l = Exchange().read_line();
  EXPECT_LT(elapsed_ms(start), 500);
  EXPECT_EQ(l.status, LineStatus::Prompt);
  EXPECT_EQ(l.text, "# ");
}

// The counterpart to the test above: the same two bytes open the text, but more follows, so the
// read goes on to the line feed.
TEST_F(ReaderTest, PromptFollowedByTextIsAnOrdinaryLine) {
  open_pty();
  ASSERT_TRUE(pty.send("# rdump\r\n"));
  ASSERT_TRUE(wait_waiting(9));
  AnswerLine l = Exchange().read_line();
  EXPECT_EQ(l.status, LineStatus::Line);
  EXPECT_EQ(l.text, "# rdump\r\n");
}

// unasked() starts an exchange without writing anything. The lower limit of 900 ms leaves some
// slack below the wait of about one second, the upper one allows for a busy machine.
TEST_F(ReaderTest, SilenceEndsTheExchangesWaits) {
  open_pty();
  Exchange::unasked();
  auto start = std::chrono::steady_clock::now();
  AnswerLine l = Exchange().read_line();
  long ms = elapsed_ms(start);
  EXPECT_EQ(l.status, LineStatus::Silent);
  EXPECT_TRUE(l.text.empty());
  EXPECT_FALSE(l.ok());
  EXPECT_GE(ms, 900);
  EXPECT_LT(ms, 5000);

  // The exchange has met the silence: later reads return at once, and take what is there.
  start = std::chrono::steady_clock::now();
  // This is a new Exchange object, yet it knows of the silence: that state outlives the single
  // object and lasts until the next exchange is started.
  EXPECT_EQ(Exchange().read_line().status, LineStatus::Silent);
  ASSERT_TRUE(pty.send("late\n"));
  ASSERT_TRUE(wait_waiting(5));
  EXPECT_EQ(Exchange().read_line().text, "late\n");
  EXPECT_EQ(Exchange().read_line().status, LineStatus::Silent);
  EXPECT_LT(elapsed_ms(start), 500);
}

// Ends an exchange by silence first, then starts another in each of three ways. If a start did not
// renew the wait, the read would return Silent at once and miss the answer that comes 400 ms
// later.
TEST_F(ReaderTest, EveryWriteStartsANewExchange) {
  open_pty();
  Exchange::unasked();
  ASSERT_EQ(Exchange().read_line().status, LineStatus::Silent);

  // ASSERT_EQ returns from the lambda only, so a failed write is reported but the loop goes on.
  const std::vector<std::function<void()>> starts = {
      [] { ASSERT_EQ(test_write("md 4000 1\n", 10), 10); },
      [] { ASSERT_EQ(Exchange().send_cmd(CMD_INFO), 5); },
      [] { Exchange::unasked(); },
  };
  for (const auto& start_exchange : starts) {
    start_exchange();
    pty.send_later({{400, "answer\r\n"}});
    AnswerLine l = Exchange().read_line();
    EXPECT_EQ(l.status, LineStatus::Line);
    EXPECT_EQ(l.text, "answer\r\n");
    pty.wait_sent();
    pty.received(0);
    // Silence again ends this exchange; the next starts fresh.
    EXPECT_EQ(Exchange().read_line().status, LineStatus::Silent);
  }
}

// Three different readers take their share of the same 12 bytes in turn. A reader that fetched
// ahead and kept the rest would starve the next one.
TEST_F(ReaderTest, ReaderKeepsNoBytesOfItsOwn) {
  open_pty();
  ASSERT_TRUE(pty.send("one\r\ntwo\r\n# "));
  ASSERT_TRUE(wait_waiting(12));
  EXPECT_EQ(Exchange().read_line().text, "one\r\n");
  // What the reader did not take is still with the system for the next reader.
  char buf[200];
  // The result is 4 although buf receives the five characters "two\r\n": do not take it for the
  // length of the text.
  EXPECT_EQ(Exchange().read_waiting_line(buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "two\r\n");
  EXPECT_EQ(Exchange().wait_for_prompt(), 0);
}

// ok() is true for a partial line too. A caller that needs a complete line must look at the
// status.
TEST_F(ReaderTest, LineWithoutLineEndIsPartialAtSilence) {
  open_pty();
  Exchange::unasked();
  ASSERT_TRUE(pty.send("abc"));
  AnswerLine l = Exchange().read_line();
  EXPECT_EQ(l.status, LineStatus::Partial);
  EXPECT_EQ(l.text, "abc");
  EXPECT_TRUE(l.ok());
}

// Of the 251 bytes the first read takes 199 and reports Partial without waiting for silence to end
// the line; the second takes the other 51 letters and the line feed.
TEST_F(ReaderTest, LongLineIsCutAtMaxAndTheRestStays) {
  open_pty();
  ASSERT_TRUE(pty.send(std::string(250, 'a') + "\n"));
  ASSERT_TRUE(wait_waiting(251));
  AnswerLine l = Exchange().read_line();
  EXPECT_EQ(l.status, LineStatus::Partial);
  EXPECT_EQ(l.text, std::string(199, 'a'));
  l = Exchange().read_line();
  EXPECT_EQ(l.status, LineStatus::Line);
  EXPECT_EQ(l.text, std::string(51, 'a') + "\n");
}

// After the silence a read returns at once, but a lost port must still show as Error rather than
// Silent, and again on each of the two reads.
TEST_F(ReaderTest, FailingPortIsAnError) {
  open_pty();
  ASSERT_TRUE(pty.send("ab"));
  ASSERT_TRUE(wait_waiting(2));
  EXPECT_EQ(Exchange().read_line().text, "ab");  // the exchange meets silence here
  pty.hang_up();
  EXPECT_EQ(Exchange().read_line().status, LineStatus::Error);
    EXPECT_EQ(Exchange().read_line().status, LineStatus::Error);
}

TEST_F(ReaderTest, MarkerWaitFindsTheFirstLineWithAMarker) {
  // index is the position in the list given to wait_for_marker(), and line is the whole line that
  // held the marker, not just the marker.
  struct Case {
    std::string answer;
    int index;
    std::string line;
  };
  const Case cases[] = {
      {"\x01\r\nstep\r\nregister dump\r\nPC = $4000\r\n", 1, "register dump\r\n"},
      {"\r\nROM monitor\r\n# ", 0, "# "},
      {"# register dump\r\n", 0, "# register dump\r\n"},  // the first marker is tested first
  };
  open_pty();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // A write starts a new exchange, so each case has its full wait.
    ASSERT_EQ(test_write("\x01", 1), 1);
    pty.send_later({{100, c.answer}});
    MarkerResult m = Exchange().wait_for_marker({PROMPT, "register dump"});
    EXPECT_EQ(m.index, c.index);
    EXPECT_EQ(m.line, c.line);
    EXPECT_TRUE(m.found());
    pty.wait_sent();
    // The first case leaves its "PC" line unread. A new exchange gives the reads below time to
    // take such leftovers until silence, so that they do not reach the next case.
    Exchange::unasked();
    while (Exchange().read_line().ok()) {
    }
  }
}

// Lines do arrive, but none holds the marker; the wait then ends by silence with index -1.
TEST_F(ReaderTest, MarkerWaitEndsAtSilence) {
  open_pty();
  ASSERT_EQ(Exchange().send_cmd(CMD_RDUMP), 6);
  pty.send_later({{50, "rdump\r\nUnknown command\r\n"}});
  const auto start = std::chrono::steady_clock::now();
  MarkerResult m = Exchange().wait_for_marker({"register dump"});
  const long ms = elapsed_ms(start);
  EXPECT_EQ(m.index, -1);
  EXPECT_FALSE(m.found());
  EXPECT_GE(ms, 900);
  EXPECT_LT(ms, 5000);
}

// A line every 100 ms never lets the silence occur, so only the overall limit MARKER_WAIT_MS can
// end this wait.
TEST_F(ReaderTest, MarkerWaitIsBoundedWhileTheBoardKeepsTalking) {
  open_pty();
  ASSERT_EQ(Exchange().send_cmd(CMD_RDUMP), 6);
  std::vector<PtyPair::Piece> chatter;
  for (int i = 0; i < 30; ++i) chatter.push_back({100, "Memory display\r\n"});
  pty.send_later(chatter);
  const auto start = std::chrono::steady_clock::now();
  MarkerResult m = Exchange().wait_for_marker({"register dump"});
  const long ms = elapsed_ms(start);
  EXPECT_EQ(m.index, -1);
  EXPECT_GE(ms, MARKER_WAIT_MS - 100);
  EXPECT_LT(ms, MARKER_WAIT_MS + 1000);  // the board talks for 3 s
}

// -2 tells a failed port from -1, the marker that did not come.
TEST_F(ReaderTest, MarkerWaitOnAFailingPort) {
  open_pty();
  pty.hang_up();
  EXPECT_EQ(Exchange().wait_for_marker({"register dump"}).index, -2);
}
