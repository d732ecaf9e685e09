// The command channel: command words, send_cmd, wait_for_string, hex_to_int.
#include <gtest/gtest.h>

#include <climits>

#include "core/monitor/channel.h"
#include "core_reset.h"
#include "port_fixture.h"

using ChannelTest = PortTest;

// hex_to_int() takes digits from the start of the text and stops at the first character that is
// none; no digit at all gives 0. A result of 0 therefore does not tell "0" from text that is no
// number.
TEST(HexToInt, Cases) {
  struct Case {
    std::string text;
    std::int32_t value;
  };
  // The result is a signed 32-bit value: "ffffffff" sets all bits and reads as -1, and of
  // "123456789" the leading 1 is shifted out. In the last case the literal is split because \01
  // would be a single octal escape, and the length 3 keeps the text from ending at the zero byte.
  const Case cases[] = {
      {"fe7a", 65146},
      {"FE7A", 65146},
      {"1F 20", 31},
      {"$10", 0},
      {"", 0},
      {" 1", 0},    // no blank is skipped
      {"-1", 0},    // nor a sign
      {"0x10", 0},  // nor a prefix: the 0 ends at the x
      {"9g", 9},
      {"7fffffff", INT32_MAX},
      {"ffffffff", -1},
      {"80000000", INT32_MIN},
      {"123456789", 0x23456789},  // more than 8 digits wrap
      {"100000000", 0},
      {std::string("4\0"
                   "1",
                   3),
       4},
  };
  for (const Case& c : cases) EXPECT_EQ(hex_to_int(c.text), c.value) << '"' << c.text << '"';
}

// The words must stand in the order of MonitorCommand, as the enum value picks the word. CMD_AUTO
// is 12; 13 and -1 lie just outside and give an empty string, not null.
TEST(CommandWords, TableOrder) {
  const char* words[] = {"help",  "info",    "md",    "mw",     "load",  "step", "run",
                         "reset", "cpflash", "cpram", "eflash", "rdump", "auto"};
  for (int i = 0; i <= CMD_AUTO; ++i) EXPECT_STREQ(command_word(static_cast<MonitorCommand>(i)), words[i]);
  EXPECT_STREQ(command_word(static_cast<MonitorCommand>(13)), "");
  EXPECT_STREQ(command_word(static_cast<MonitorCommand>(-1)), "");
}

// The result 6 counts the five letters and the line feed. Word and line feed must go out together,
// which the write counter taken beforehand shows.
TEST_F(ChannelTest, SendCmdWritesTheWordAndALineFeed) {
  open_pty();
  app().debug = 1;
  testing::internal::CaptureStdout();
  const unsigned long writes = session().writes();
  EXPECT_EQ(Exchange().send_cmd(CMD_RDUMP), 6);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "send_cmd(): rdump\n");
  EXPECT_EQ(pty.received(), "rdump\n");
  EXPECT_EQ(session().writes(), writes + 1);  // one write
}

TEST_F(ChannelTest, SendCmdWithoutPortFails) { EXPECT_EQ(Exchange().send_cmd(CMD_INFO), -1); }

// The prompt is found behind other bytes, without a line of its own being read. The trace shows
// that wait_for_prompt() works through wait_for_string().
TEST_F(ChannelTest, PromptWaitingIsFoundAtOnce) {
  open_pty();
  ASSERT_TRUE(pty.send("\r\n# "));
  ASSERT_TRUE(wait_waiting(4));
  app().debug = 1;
  testing::internal::CaptureStdout();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Exchange().wait_for_prompt(), 0);
  EXPECT_LT(elapsed_ms(start), 500);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "wait_for_string(): s=\"# \"\n");
}

// Results are 0 for found and 1 for not found, so they must not be read as a truth value.
TEST_F(ChannelTest, SilentPortTimesOutAfterAboutOneSecond) {
  open_pty();
  app().debug = 1;
  testing::internal::CaptureStdout();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Exchange().wait_for_prompt(), 1);
  const long ms = elapsed_ms(start);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "wait_for_string(): s=\"# \"\n");
  EXPECT_GE(ms, 900);
  EXPECT_LT(ms, 5000);
}

// Unlike a wait that ends on silence, this one has a fixed deadline. 40 pieces at 50 ms keep the
// port busy for 2 s, and the limit of 1900 ms lies below that on purpose.
TEST_F(ChannelTest, TalkWithoutThePatternDoesNotStretchTheWait) {
  open_pty();
  std::vector<PtyPair::Piece> chatter;
  for (int i = 0; i < 40; ++i) chatter.push_back({50, "noise\r\n"});
  pty.send_later(chatter);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Exchange().wait_for_string("Success!"), 1);
  const long ms = elapsed_ms(start);
  EXPECT_GE(ms, 900);
  EXPECT_LT(ms, 1900);  // the board talks for 2 s; the wait ends at its own deadline
}

// The match must carry over from one read to the next. "SuccSucc" is the hard case: the second S
// breaks the first match and must itself count as the start of a new one, or "ess!" would complete
// nothing.
TEST_F(ChannelTest, PatternSplitAcrossReadsIsFound) {
  const std::vector<std::vector<PtyPair::Piece>> scripts = {
      {{0, "Succ"}, {150, "ess!\r\n"}},
      {{0, "load done. S"}, {100, "ucces"}, {100, "s!"}},
      {{300, "Success!"}},
      {{0, "SuccSucc"}, {100, "ess!"}},
  };
  open_pty();
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.front().bytes);
    pty.send_later(script);
    EXPECT_EQ(Exchange().wait_for_string("Success!"), 0);
    pty.wait_sent();
  }
}

// All six bytes are waiting before the call, so one read takes them and "cd" is lost with the
// prompt. Text that is needed after a pattern must not be left to a reader that comes after this
// wait.
TEST_F(ChannelTest, BytesAfterThePatternInTheSameReadAreConsumed) {
  open_pty();
  ASSERT_TRUE(pty.send("ab# cd"));
  ASSERT_TRUE(wait_waiting(6));
  EXPECT_EQ(Exchange().wait_for_prompt(), 0);
  char buf[16];
  EXPECT_EQ(session().read(buf, sizeof buf), 0);

  // Bytes that arrive afterwards stay for the next reader.
  ASSERT_TRUE(pty.send("ef"));
  ASSERT_TRUE(wait_waiting(2));
  EXPECT_EQ(session().read(buf, sizeof buf), 2);
}

// The caller gets the same 1 as after a time-out; only the short time and the trace tell the two
// apart.
TEST_F(ChannelTest, FailingPortEndsTheWaitAtOnce) {
  open_pty();
  pty.hang_up();
  app().debug = 1;
  testing::internal::CaptureStdout();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Exchange().wait_for_prompt(), 1);
  EXPECT_LT(elapsed_ms(start), 500);
  // No closing line feed after a read error; the port layer tells why the line went, and the
  // watch for its return starts.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "wait_for_string(): s=\"# \"port: line lost: Input/output error\n"
            "line_watch(): waiting for \"" + app().portname + "\" to come back\n");

  app().debug = 0;
  // An offline port also ends in 1, so callers need no separate case for it.
  open_offline_port();
  EXPECT_EQ(Exchange().wait_for_prompt(), 1);
}
