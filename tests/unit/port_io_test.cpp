// Reading and writing the open port: read_line, port_read, port_write, closed and hung-up lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "port_fixture.h"
#include "core_reset.h"
#include "core/monitor/channel.h"

namespace {

// What is still waiting on the loader's side, taken without waiting further.
std::string rest_waiting() {
  std::string rest;
  char buf[512];
  // A result of 0 means nothing more waits and -1 means the port failed; both end the loop, so a
  // failed read looks like a drained port here.
  for (long n; (n = session().read(buf, sizeof buf)) > 0;) rest.append(buf, static_cast<std::size_t>(n));
  return rest;
}

}  // namespace

// The cases share one open port, so rest_waiting() also drains what a case left, which would
// otherwise lead the next case's line. The result counts the bytes before the line feed, which is
// stored but not counted: "md\r\n" gives 3, and a lone line feed gives 0 like a silent port, told
// apart by the text.
TEST_F(PortTest, ReadLineCases) {
  struct Case {
    const char* what;
    std::string waiting;
    int size;
    int result;
    std::string text;  // what the buffer holds, up to its terminating zero
    std::string rest;  // left for the next reader
  };
  const std::string long_run(300, 'a');
  // A buffer of n bytes takes n - 1 bytes of text and the zero. Of 300 bytes a buffer of 200 takes
  // 199 and leaves 101; at size 5 "abcd" fills it and the line feed stays for the next read.
  const Case cases[] = {
      {"silent port", "", 200, 0, "", ""},
      {"carriage return and line feed are stored", "md\r\n", 200, 3, "md\r\n", ""},
      {"no line end yet", "md", 200, 2, "md", ""},
      {"lone line feed", "\n", 200, 0, "\n", ""},
      {"carriage return only line", "\r\n", 200, 1, "\r\n", ""},
      {"300 bytes without a line end", long_run, 200, 199, std::string(199, 'a'), std::string(101, 'a')},
      {"one line at a time", "ab\ncd\n", 200, 2, "ab\n", "cd\n"},
      {"line exactly filling the buffer", "abcd\n", 5, 4, "abcd", "\n"},
      {"null bytes are data", std::string("a\0b\n", 4), 200, 3, std::string("a\0b\n", 4), ""},
      {"size 1 stores nothing", "xyz", 1, 0, "", "xyz"},
  };
  open_pty();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(pty.send(c.waiting));
    // The line read takes what has arrived, so a call made before the sent bytes are through could
    // see just a part of them.
    ASSERT_TRUE(wait_waiting(static_cast<int>(c.waiting.size())));
    // With the '#' filling, the zero checked below must have been written by the call.
    std::vector<char> buf(static_cast<std::size_t>(c.size) + 8, '#');
    EXPECT_EQ(Exchange().read_waiting_line(buf.data(), c.size), c.result);
    // The zero ends the text inside the buffer.
    ASSERT_EQ(buf[c.text.size()], 0);
    EXPECT_EQ(std::string(buf.data(), c.text.size()), c.text);
    EXPECT_EQ(rest_waiting(), c.rest);
  }
}

TEST_F(PortTest, PortReadTakesWhatIsWaitingAndNoMore) {
  open_pty();
  ASSERT_TRUE(pty.send("12345"));
  ASSERT_TRUE(wait_waiting(5));
  char buf[200];
  EXPECT_EQ(session().read(buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "12345");
  EXPECT_EQ(session().read(buf, sizeof buf), 0);

  ASSERT_TRUE(pty.send("abcdef"));
  ASSERT_TRUE(wait_waiting(6));
  EXPECT_EQ(session().read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(rest_waiting(), "ef");
}

// No port, the offline port, and a port that was open once: every operation fails at once.
TEST_F(PortTest, NoPortMeansEveryOperationFails) {
  const char* const states[] = {"no port", "offline", "closed"};
  for (const char* state : states) {
    SCOPED_TRACE(state);
    reset_core();
    if (std::string(state) == "offline") go_offline();
    if (std::string(state) == "closed") {
      open_pty();
      session().close_port();
    }
    const unsigned long writes = session().writes();
    EXPECT_EQ(test_write("abc", 3), -1);
    // Filled beforehand so that a zero in front proves the failed read emptied the buffer; it is
    // filled again before the line read.
    char buf[8] = "xxxxxxx";
    EXPECT_EQ(session().read(buf, sizeof buf), -1);
    EXPECT_EQ(buf[0], 0);
    std::strcpy(buf, "xxxxxxx");
    EXPECT_EQ(Exchange().read_waiting_line(buf, sizeof buf), -1);
    EXPECT_EQ(buf[0], 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session().wait_readable(1000), -1);
    EXPECT_LT(elapsed_ms(start), 500) << "a wait with no device must not wait";
    EXPECT_FALSE(session().connected());
    if (std::string(state) == "offline") { EXPECT_EQ(session().writes(), writes) << "offline nothing is written"; }
  }
}

TEST_F(PortTest, CloseWithoutADeviceTracesAndFails) {
  struct Case {
    bool offline;
    std::string trace;
    int err;
  };
  // The order matters: no reset runs between the cases, so the one without a port must come before
  // go_offline().
  const Case cases[] = {
      {false, "close_port(): hport=0xffffffff ... invalid handle\n", EBADF},
      {true, "close_port(): hport=0x64 ... ERROR\n", EIO},
  };
  for (const Case& c : cases) {
    if (c.offline) go_offline();
    app().debug = 1;
    testing::internal::CaptureStdout();
    errno = 0;
    int r = session().close_port();
    // Kept before the capture is fetched, since library calls in between may change errno.
    int err = errno;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.trace);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(err, c.err);
  }
}

TEST_F(PortTest, ClosingTwiceFailsTheSecondTime) {
  open_pty();
  EXPECT_EQ(session().close_port(), 0);
  EXPECT_EQ(session().close_port(), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(PortTest, PortWriteHandsOnEveryByte) {
  open_pty();
  // More than the pseudo-terminal takes at once, so the write must wait for room.
  std::string big;
  // The filling cycles through '0' to 'Z', which has no lower-case letters, so the end mark cannot
  // show up early and stop the board's read.
  for (int i = 0; i < 40000; ++i) big.push_back(static_cast<char>('0' + i % 43));
  big += "<end>";
  std::string got;
  // The board must read while the write runs, to make room for the 40005 bytes; got may be looked
  // at only after the join.
  std::thread board([&] { got = pty.read_until("<end>", 10000); });
  const unsigned long writes = session().writes();
  EXPECT_EQ(test_write(big.data(), big.size()), static_cast<long>(big.size()));
  board.join();
  EXPECT_EQ(got, big);
  EXPECT_EQ(session().writes(), writes + 1);
  EXPECT_EQ(test_write("", 0), 0);
}

TEST_F(PortTest, HungUpLineFails) {
  open_pty();
  pty.hang_up();
  char buf[16];
  EXPECT_EQ(session().read(buf, sizeof buf), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(Exchange().read_waiting_line(buf, sizeof buf), -1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(session().wait_readable(2000), -1);
  EXPECT_LT(elapsed_ms(start), 1000);
  EXPECT_EQ(test_write("x", 1), -1);
}
