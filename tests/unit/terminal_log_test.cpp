// The terminal's time stamps and live log: where stamps go, what the file gets, and what a
// failing file, a lost line and a board's own log say about them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/term_log.h"
#include "core/term_stamp.h"
#include "core/monitor/reconnect.h"
#include "core/monitor/terminal_log.h"
#include "file_size_limit.h"
#include "run_control_fixture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Local time is the user's; the tests read it in UTC.
class UtcClock {
 public:
  UtcClock() {
    // The old value is copied before setenv, which may invalidate the pointer getenv gave. had_
    // tells an unset TZ from an empty one, so the destructor can put either state back.
    if (const char* tz = getenv("TZ")) saved_ = tz, had_ = true;
    setenv("TZ", "UTC", 1);
    // The C library is told to read TZ again; the destructor does the same after restoring it.
    tzset();
  }
  ~UtcClock() {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

TEST(StampText, ShowsTheTimeOfDayToTheMillisecond) {
  UtcClock utc;
  struct Case {
    long long ms;
    const char* text;
  };
  // The second case is the last millisecond of a day. In the third, 1'234'567'890 seconds leave
  // 84'690 after whole days, which is 23:31:30; the fourth checks that 7 ms is padded to three
  // digits.
  for (const Case& c : {Case{0, "[00:00:00.000] "}, Case{86'399'999, "[23:59:59.999] "},
                        Case{1'234'567'890'123, "[23:31:30.123] "}, Case{1'234'567'890'007, "[23:31:30.007] "}}) {
    EXPECT_EQ(stamp_text(c.ms), c.text) << c.ms;
    // The session tests below cut stamps out of the shown text by STAMP_LENGTH, so it must match
    // the real text: 15 characters with the trailing space.
    EXPECT_EQ(stamp_text(c.ms).size(), STAMP_LENGTH);
  }
}

TEST(LineStamper, StampsEachLineOnceWhereverItsReadsEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::vector<std::size_t>> starts;
  };
  // Offsets count within their own read. In the split line, the third read "\nde" first ends the
  // old line, so the new one starts at 1. After "x\n" no start is given until "y" arrives, at 0 of
  // its read.
  const std::vector<Case> cases = {
      {"one line in one read", {"abc\r\n"}, {{0}}},
      {"a line split across reads keeps its one stamp", {"ab", "c\r", "\nde"}, {{0}, {}, {1}}},
      {"empty lines are lines", {"\n\n\n"}, {{0, 1, 2}}},
      {"a read ending at a line end stamps the next read", {"x\n", "y"}, {{0}, {0}}},
      {"a lone carriage return does not end a line", {"a\rb\n"}, {{0}}},
      {"nothing read, nothing stamped", {"", "a"}, {{}, {0}}},
  };
  for (const Case& c : cases) {
    // One stamper serves all reads of a case, because whether a line is still open carries over
    // from read to read.
    LineStamper stamper;
    for (std::size_t i = 0; i < c.reads.size(); ++i)
      EXPECT_EQ(stamper.line_starts(c.reads[i]), c.starts[i]) << c.name << ", read " << i;
  }
}

TEST(LineStamper, HostTextThatEndsALineMakesTheBoardsNextByteBeginOne) {
  LineStamper stamper;
  EXPECT_EQ(stamper.line_starts("half a line"), std::vector<std::size_t>{0});
  EXPECT_TRUE(stamper.line_starts(" more").empty());
  // The board's line was still open here; without this call "next" would count as more of it and
  // get no start.
  stamper.line_ended();
  EXPECT_EQ(stamper.line_starts("next"), std::vector<std::size_t>{0});
}

TEST(WithStamps, PutsTheStampBeforeEachStart) {
  // The starts are offsets into the text without stamps: b is at 2 and c at 4, however much the
  // stamps before them add.
  EXPECT_EQ(with_stamps("a\nb\nc", {0, 2, 4}, "T "), "T a\nT b\nT c");
  EXPECT_EQ(with_stamps("tail\nx", {5}, "T "), "tail\nT x");
  EXPECT_EQ(with_stamps("as is", {}, "T "), "as is");
}

class TerminalLogFile : public ::testing::Test {
 protected:
  // dir comes before path because members are built in declaration order and path is made from
  // dir.
  test_support::TempDir dir{"trelliq-log"};
  std::string path = (fs::path(dir.path()) / "session.log").string();
};

TEST_F(TerminalLogFile, AppendKeepsTheFileAndReplaceEmptiesIt) {
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("earlier\n", f);
    std::fclose(f);
  }
  TerminalLog log;
  ASSERT_TRUE(log.open(path, LogMode::Append)) << log.error();
  EXPECT_TRUE(log.active());
  EXPECT_EQ(log.name(), "session.log");
  // The length is given because the text holds a zero byte, which would otherwise end it after
  // five bytes.
  ASSERT_TRUE(log.write(std::string("now\r\n\0\xff", 7)));
  // The file is read while the log is still open, so a write must have reached it by the time it
  // returns. The 15 bytes are 8 of "earlier\n" and 7 new ones; bytes() counts just the new ones.
  EXPECT_EQ(file_text(path), std::string("earlier\nnow\r\n\0\xff", 15)) << "every byte as it came";
  EXPECT_EQ(log.bytes(), 7u);
  log.stop();
  EXPECT_FALSE(log.active());

  ASSERT_TRUE(log.open(path, LogMode::Replace));
  ASSERT_TRUE(log.write("fresh"));
  EXPECT_EQ(file_text(path), "fresh");
}

TEST_F(TerminalLogFile, PausedWhileTheLineIsLostAndAppendingAfter) {
  TerminalLog log;
  ASSERT_TRUE(log.open(path, LogMode::Replace));
  ASSERT_TRUE(log.write("before "));
  log.pause();
  EXPECT_TRUE(log.paused());
  EXPECT_TRUE(log.active()) << "a paused log still runs";
  fs::remove(path);  // what the user may do while the file is closed
  // Resuming has to open the path again and create the file if it is gone. "before " went with the
  // removed file, so "after" is all that is left.
  ASSERT_TRUE(log.resume()) << log.error();
  ASSERT_TRUE(log.write("after"));
  EXPECT_EQ(file_text(path), "after");
}

TEST_F(TerminalLogFile, AFileThatCannotBeOpenedOrWrittenStopsTheLog) {
  TerminalLog log;
  EXPECT_FALSE(log.open(dir.path(), LogMode::Append)) << "a folder is no log";
  EXPECT_EQ(log.error(), "Is a directory");
  EXPECT_FALSE(log.active());

  // The failed open leaves the same object fit for another try.
  ASSERT_TRUE(log.open(path, LogMode::Replace));
  {
    test_support::FileSizeLimit limit(10);
    ASSERT_TRUE(limit.ok());
    // Of 16 bytes the first 10 fit and the rest fail, so write returns false although part of the
    // text is in the file.
    EXPECT_FALSE(log.write("0123456789abcdef"));
  }
  EXPECT_EQ(log.error(), "File too large");
  EXPECT_FALSE(log.active());
  EXPECT_EQ(file_text(path), "0123456789") << "what the file took stays";
}

// The session's terminal: what the view and the log get of what the board sends.
class TerminalStamps : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    session().terminal.active = true;
  }
  test_support::TempDir dir{"trelliq-log"};
  std::string path = (fs::path(dir.path()) / "board.log").string();
};

TEST_F(TerminalStamps, EachLineShowsOneStampAndTheLogHoldsTheSame) {
  session().terminal.timestamps = true;
  ASSERT_TRUE(start_terminal_log(path, LogMode::Replace));
  EXPECT_NE(rec->connection.find(", logging to board.log"), std::string::npos) << rec->connection;

  feed_terminal("CPU: 6502\r\nsecond ");
  feed_terminal("half\r\n# ");
  // The view takes text once a frame; the flush hands over what is still kept, so the checks need
  // no waiting.
  flush_terminal_feed();
  const std::string& shown = rec->views[View::Terminal];
  ASSERT_EQ(rec->stamps[View::Terminal].size(), 3u) << shown;
  std::string board_text;
  std::size_t from = 0;
  // These offsets are places in the shown text, earlier stamps included: 0, then 15 + 11 = 26,
  // then 41 + 13 = 54. Skipping a stamp's length after each one leaves the board's own text.
  for (std::size_t at : rec->stamps[View::Terminal]) {
    board_text += shown.substr(from, at - from);
    const std::string stamp = shown.substr(at, STAMP_LENGTH);
    EXPECT_EQ(stamp.front(), '[');
    EXPECT_EQ(stamp.substr(STAMP_LENGTH - 2), "] ");
    from = at + STAMP_LENGTH;
  }
  board_text += shown.substr(from);
  EXPECT_EQ(board_text, "CPU: 6502\r\nsecond half\r\n# ") << "the board's text is untouched around the stamps";
  EXPECT_EQ(file_text(path), shown) << "the log holds what the view shows of the board";
}

TEST_F(TerminalStamps, StampsOffLogTheBytesAsTheyCame) {
  ASSERT_TRUE(start_terminal_log(path, LogMode::Replace));
  feed_terminal("a\r\nb");
  flush_terminal_feed();
  EXPECT_TRUE(rec->stamps[View::Terminal].empty());
  EXPECT_EQ(file_text(path), "a\r\nb");
  // Turned on in the middle of a line: the next line is the first stamped.
  session().terminal.timestamps = true;
  feed_terminal("c\r\nd");
  flush_terminal_feed();
  // "a\r\nb" and "c\r\n" make 7 bytes, so d is the first byte of a new line. The file then holds 8
  // board bytes and one stamp.
  EXPECT_EQ(rec->stamps[View::Terminal], std::vector<std::size_t>{7});
  EXPECT_EQ(file_text(path).substr(0, 7), "a\r\nbc\r\n");
  EXPECT_EQ(file_text(path).size(), 8 + STAMP_LENGTH);

  stop_terminal_log();
  EXPECT_EQ(rec->connection.find("logging"), std::string::npos) << rec->connection;
  feed_terminal("after the stop\n");
  EXPECT_EQ(file_text(path).size(), 8 + STAMP_LENGTH);
}

TEST_F(TerminalStamps, AFailingWriteStopsTheLogAndABoxSaysWhyOutsideThePoll) {
  ASSERT_TRUE(start_terminal_log(path, LogMode::Replace));
  {
    test_support::FileSizeLimit limit(4);
    ASSERT_TRUE(limit.ok());
    feed_terminal("more than four bytes\r\n");
  }
  EXPECT_FALSE(session().terminal.log.active());
  EXPECT_TRUE(rec->events_starting("message_box").empty()) << "no modal box inside the poll's read";
  EXPECT_EQ(rec->connection.find("logging"), std::string::npos);
  ASSERT_TRUE(session().scheduled(SessionTimer::LogFailed));
  // The failure only schedules a timer; firing it by hand here brings up the box without waiting.
  session().timer_due();
  EXPECT_EQ(rec->events_starting("message_box"),
            std::vector<std::string>{"message_box Main|Log to File|Cannot write to \"" + path +
                                     "\": File too large\nThe log has stopped; the terminal goes on."});
  flush_terminal_feed();
  EXPECT_NE(rec->views[View::Terminal].find("more than four bytes"), std::string::npos) << "the terminal goes on";
}

// Against the virtual board: the log's bytes are the bytes the board's own log says it sent,
// across a lost line and its return.
TEST_F(TerminalStamps, TheLogHoldsWhatTheBoardSentAcrossALostLine) {
  const std::string board_log = (fs::path(dir.path()) / "sim.log").string();
  BoardOptions options;
  options.log_file = board_log;
  options.link = (fs::path(dir.path()) / "ttyBOARD").string();
  start_board(options);
  ASSERT_TRUE(open_port(options.link)) << last_open_error();
  app().portname = options.link;
  session().terminal.active = true;
  ASSERT_TRUE(start_terminal_log(path, LogMode::Replace));

  // The doubled backslashes send the escapes as text for the board to turn into bytes; sent below
  // holds those bytes themselves.
  board->command("announce first line\\r\\nsecond \\x01\\xff line\\r\\n");
  const std::string sent = std::string("first line\r\nsecond \x01\xff line\r\n");
  ASSERT_TRUE(poll_until([&] { return file_text(path) == sent; })) << file_text(path);
  // The board's log writes a line once it ends.
  ASSERT_TRUE(poll_until([&] { return logged_sent(board_log) == sent; })) << logged_sent(board_log);

  board->command("hangup");
  // The hangup is noticed by polling, so the port is gone only after some polls. The log then
  // counts as paused, not stopped, and the connection text still names it.
  ASSERT_TRUE(poll_until([] { return !session().has_port(); }));
  EXPECT_TRUE(session().terminal.log.paused()) << "the file is closed while there is no line";
  EXPECT_NE(rec->connection.find("logging to board.log"), std::string::npos) << rec->connection;
}

}  // namespace
