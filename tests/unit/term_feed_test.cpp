// The open terminal takes the poll's text once a frame: one append for what came within it.
#include "core/term_feed.h"
#include "core_reset.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/monitor/run_control.h"
#include "run_control_fixture.h"

namespace {

TEST(TerminalFeed, TextWaitsForTheEndOfTheFrameAndGoesInTogether) {
  constexpr long F = TerminalFeed::FRAME_MS;
  struct Step {
    long at_ms;
    const char* read;  // what the poll read at that moment
    const char* due;   // what the view takes then
  };
  const Step steps[] = {
      {0, "a", "a"},                 // after a quiet moment: at once (a key's echo)
      {20, "b", ""},                 // within the frame: kept
      {40, "", ""},                  // a poll that read nothing
      {60, "c", ""},                 //
      {F, "d", "bcd"},               // the frame is over: everything kept, in order, at once
      {F + 20, "", ""},              //
      {2 * F + 10, "", ""},          // nothing kept, nothing shown
      {2 * F + 30, "e", "e"},        // a quiet frame since the last: at once again
      {2 * F + 50, "f\r\n# ", ""},   //
      {3 * F + 29, "", ""},          // one millisecond short of the frame
      {3 * F + 30, "", "f\r\n# "},   // a poll with no new text still shows what was kept
  };
  TerminalFeed feed;
  for (const Step& s : steps) {
    feed.add(s.read);
    EXPECT_EQ(feed.due(s.at_ms).text, s.due) << "at " << s.at_ms;
  }
  EXPECT_TRUE(feed.empty());
}

TEST(TerminalFeed, TakeHandsOverEverythingWhateverTheTime) {
  TerminalFeed feed;
  EXPECT_EQ(feed.due(0).text, "");
  feed.add("first");
  EXPECT_EQ(feed.due(0).text, "first");
  feed.add("kept ");
  feed.add("and more");
  EXPECT_EQ(feed.due(1).text, "");
  EXPECT_EQ(feed.take().text, "kept and more");
  EXPECT_EQ(feed.take().text, "");
  EXPECT_EQ(feed.due(TerminalFeed::FRAME_MS).text, "");
}

// The front end notes each append and when it came.
class AppendLog : public RecordingFrontend {
 public:
  bool append_view(View view, std::string_view text) override {
    appends.push_back({std::chrono::steady_clock::now(), std::string(text)});
    return RecordingFrontend::append_view(view, text);
  }
  struct Append {
    std::chrono::steady_clock::time_point at;
    std::string text;
  };
  std::vector<Append> appends;
};

class TerminalPoll : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    rec.reset();
    log = std::make_unique<AppendLog>();
    open_pty(pty);
    session().terminal.active = true;
  }
  void TearDown() override {
    log.reset();
    BoardTest::TearDown();
  }
  std::string shown() { return log->views[View::Terminal]; }

  PtyPair pty;
  std::unique_ptr<AppendLog> log;
};

TEST_F(TerminalPoll, AStreamReachesTheViewWholeAndAtMostOnceAFrame) {
  std::string sent;
  for (int i = 0; i < 30; ++i) {
    const std::string piece = "line " + std::to_string(i) + ": the board program prints\r\n";
    ASSERT_TRUE(pty.send(piece));
    sent += piece;
    ASSERT_TRUE(wait_waiting(static_cast<int>(piece.size())));
    poll_port();
  }
  ASSERT_TRUE(poll_until([&] { return shown().size() >= sent.size(); }));
  EXPECT_EQ(shown(), sent);
  ASSERT_FALSE(log->appends.empty());
  for (std::size_t i = 1; i < log->appends.size(); ++i) {
    auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(log->appends[i].at - log->appends[i - 1].at);
    EXPECT_GE(gap.count(), TerminalFeed::FRAME_MS - 1) << "append " << i;
  }
}

TEST_F(TerminalPoll, AKeysEchoAfterAQuietFrameShowsInThePollThatReadsIt) {
  ASSERT_TRUE(pty.send("# "));
  ASSERT_TRUE(poll_until([&] { return shown() == "# "; }));
  const auto last = log->appends.back().at;
  ASSERT_TRUE(poll_until([&] {
    return std::chrono::steady_clock::now() - last > std::chrono::milliseconds(TerminalFeed::FRAME_MS);
  }));
  ASSERT_TRUE(pty.send("a"));
  ASSERT_TRUE(wait_waiting(1));
  poll_port();
  EXPECT_EQ(shown(), "# a");
}

// The host's own lines ("[line lost: ...]" and the like) never overtake board text the view
// has not taken yet.
TEST_F(TerminalPoll, HostTextFollowsTheBoardTextBeforeIt) {
  ASSERT_TRUE(pty.send("first\r\n"));
  ASSERT_TRUE(poll_until([&] { return !shown().empty(); }));
  ASSERT_TRUE(pty.send("kept for the frame\r\n"));
  ASSERT_TRUE(wait_waiting(20));
  poll_port();
  term_printf(View::Terminal, "[%s]\n", "host");
  EXPECT_EQ(shown(), "first\r\nkept for the frame\r\n[host]\n");
}

TEST_F(TerminalPoll, ClosingTheTerminalDropsWhatItHadNotTaken) {
  ASSERT_TRUE(pty.send("first\r\n"));
  ASSERT_TRUE(poll_until([&] { return !shown().empty(); }));
  ASSERT_TRUE(pty.send("late\r\n"));
  ASSERT_TRUE(wait_waiting(6));
  poll_port();
  const std::string before = shown();
  poll_drop_tail();  // the terminal closes: its view goes
  session().terminal.active = false;
  poll_until([] { return false; }, 2 * TerminalFeed::FRAME_MS);
  EXPECT_EQ(shown(), before);
  EXPECT_TRUE(session().poll.feed.empty());
}

}  // namespace
