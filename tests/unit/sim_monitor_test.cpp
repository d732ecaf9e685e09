// The monitor on its own, on a clock the test sets: time-driven behaviour without waiting.
#include <gtest/gtest.h>

#include "monitor.h"

namespace {

using Clock = Monitor::Clock;
using namespace std::chrono_literals;

// Drives a Monitor by hand: feed() and tick() return just the text sent during that call, while
// complaints pile up over the whole test.
class SimMonitorTest : public ::testing::Test {
 protected:
  // Must come first in each test, as it creates the monitor. What power_on() sends is dropped, so
  // tests see only the answers to their own input.
  void make(bool paced) {
    monitor_ = std::make_unique<Monitor>(machine_, paced);
    MonitorOutput out;
    monitor_->power_on(false, out);
  }
  // The time is an offset from t0_, not from the previous call, so the times in a test are given
  // in rising order.
  std::string feed(std::string_view bytes, Clock::duration at) {
    MonitorOutput out;
    monitor_->receive(bytes, t0_ + at, out);
    collect(out);
    return out.tx;
  }
  std::string tick(Clock::duration at) {
    MonitorOutput out;
    monitor_->tick(t0_ + at, out);
    collect(out);
    return out.tx;
  }
  void collect(const MonitorOutput& out) {
    complaints_.insert(complaints_.end(), out.complaints.begin(), out.complaints.end());
  }

  // The monitor works on this very object, so tests can set memory after make() and read results
  // from it. Declared before monitor_, it is also destroyed after it.
  Machine machine_;
  std::unique_ptr<Monitor> monitor_;
  Clock::time_point t0_ = Clock::now();
  std::vector<std::string> complaints_;
};

TEST_F(SimMonitorTest, OneByteMdEndedByCrAloneIsNoComplaint) {
  make(false);
  const std::string tx = feed("md f031 1\r", 0ms);
  EXPECT_NE(tx.find("F031: "), std::string::npos) << tx;
  EXPECT_FALSE(monitor_->next_deadline().has_value()) << "nothing waits for a LF";
  EXPECT_EQ(tick(1s), "");
  EXPECT_EQ(feed("\n", 1s + 1ms), "") << "a late LF is the second half of the CR LF";
  EXPECT_TRUE(complaints_.empty());
}

TEST_F(SimMonitorTest, LoadEndsTwoSecondsAfterTheLastByte) {
  make(false);
  feed("load\n", 0ms);
  EXPECT_EQ(monitor_->mode(), Monitor::Mode::Load);
  // The last byte comes at 1500 ms, so the load is due to end at 3500 ms; the ticks at 3400 and
  // 3600 ms stand on either side. Counted from the load command it would have ended at 2000 ms.
  feed("4000: 01 02\n", 1500ms);
  EXPECT_EQ(tick(3400ms), "") << "each byte restarts the two seconds";
  EXPECT_EQ(monitor_->mode(), Monitor::Mode::Load);
  std::string tx = tick(3600ms);
  EXPECT_NE(tx.find("Error: load timed out"), std::string::npos) << tx;
  EXPECT_EQ(tx.substr(tx.size() - 2), "# ");
  EXPECT_EQ(monitor_->mode(), Monitor::Mode::Command);
  // Bytes of a finished record stay in memory although the load timed out.
  EXPECT_EQ(machine_.mem[0x4001], 0x02);
}

TEST_F(SimMonitorTest, PacedFlashProgrammingTakesEightSecondsForAllOfIt) {
  make(true);
  // The last operand is one less than the number of bytes, so ffff means 65536. At 8 seconds for
  // all of them that is 8192 bytes a second.
  std::string tx = feed("cpflash 0 ffff\n", 0ms);
  EXPECT_NE(tx.find("65536 bytes ..."), std::string::npos) << tx;
  ASSERT_TRUE(monitor_->next_deadline().has_value());
  EXPECT_NEAR(std::chrono::duration<double>(*monitor_->next_deadline() - t0_).count(), 8.0, 0.01);
  EXPECT_EQ(feed("xy\n", 1s), "") << "input waits while the flash is programmed";
  EXPECT_EQ(tick(7900ms), "");
  // The held line is echoed and answered in the same tick that ends the programming, but only
  // after the "done" line and its prompt.
  tx = tick(8001ms);
  EXPECT_EQ(tx,
            "done, 65536 bytes programmed\r\n# xy\r\nError: unknown command, help lists the commands\r\n# ");
}

TEST_F(SimMonitorTest, UnpacedFlashIsDoneAtOnce) {
  make(false);
  machine_.mem[0x4000] = 0xAB;
  // A count operand of 0 programs one byte: $4000 is copied, and its neighbour $4001 still reads
  // 0xFF.
  std::string tx = feed("cpflash 4000 0\n", 0ms);
  EXPECT_EQ(tx.substr(tx.size() - 2), "# ");
  EXPECT_EQ(machine_.flash[0x4000], 0xAB);
  EXPECT_EQ(machine_.flash[0x4001], 0xFF);
  EXPECT_FALSE(monitor_->next_deadline().has_value());
}

TEST_F(SimMonitorTest, CpflashCountWrapsAroundTheAddressSpace) {
  make(false);
  machine_.mem[0x3FFF] = 0x11;  // ROM holds what the monitor was built with
  machine_.mem[0x4000] = 0x22;
  // The last address is $4000 + $FFFF = $13FFF, which wraps to $3FFF in 16 bits, so the byte just
  // below the start is programmed last.
  feed("cpflash 4000 ffff\n", 0ms);
  EXPECT_EQ(machine_.flash[0x3FFF], 0x11) << "the 65536th byte is $3FFF";
  EXPECT_EQ(machine_.flash[0x4000], 0x22);
}

TEST_F(SimMonitorTest, OverlongLinesAreRefused) {
  make(false);
  std::string tx = feed(std::string(300, 'a') + "\n", 0ms);
  EXPECT_NE(tx.find("Error: line too long"), std::string::npos);
  EXPECT_EQ(complaints_.size(), 1u);
  // The refused line leaves nothing behind: the next empty line gets a plain prompt.
  EXPECT_EQ(feed("\n", 1ms), "\r\n# ");
}

TEST_F(SimMonitorTest, OverlongLoadLineEndsTheLoadAtOnce) {
  make(false);
  feed("load\n", 0ms);
  EXPECT_EQ(feed(std::string(200, '4'), 1ms), "") << "a full record buffer is still a record";
  // The 201st character ends the load by itself, with no line feed needed.
  const std::string tx = feed("4", 2ms);
  EXPECT_EQ(tx, "Error: load line 1 is too long\r\n# ");
  EXPECT_EQ(monitor_->mode(), Monitor::Mode::Command);
  // The rest of that line is one overlong line at the prompt.
  EXPECT_NE(feed(std::string(1000, '4') + "\n", 3ms).find("Error: line too long"), std::string::npos);
}

TEST_F(SimMonitorTest, UnexpectedBytesAreComplainedAboutAndNotEchoed) {
  make(false);
  EXPECT_EQ(feed("\x1b\x05", 0ms), "");
  // One complaint for each byte, not one for each call.
  EXPECT_EQ(complaints_.size(), 2u);
}

TEST_F(SimMonitorTest, AStepAfterHaltGivesThePromptAloneUntilReset) {
  make(false);
  // This 0x01 is what the machine runs at $4000, and it halts there; the 0x01 fed below is the
  // step request to the monitor. The two are unrelated.
  machine_.mem[0x4000] = 0x01;
  std::string tx = feed("\x01", 0ms);
  EXPECT_NE(tx.find("register dump"), std::string::npos);
  EXPECT_TRUE(machine_.halted);
  EXPECT_EQ(feed("\x01", 1ms), "# ");
  EXPECT_EQ(feed("step\n", 2ms), "step\r\n# ");
  // This byte resets the machine: the halt is cleared and the program counter is back at $4000.
  feed("\x03", 3ms);
  EXPECT_FALSE(machine_.halted);
  EXPECT_EQ(machine_.regs.pc, 0x4000);
}

}  // namespace

namespace {

// The console's refuse: the next line that starts with its text gets an error line and the prompt
// and is not carried out; a load ends there; later lines are taken as always.
TEST_F(SimMonitorTest, RefusedLineIsNotCarriedOut) {
  make(false);
  machine_.mem[0x4000] = 0xA5;
  monitor_->refuse_next("mw");
  // A line that does not match passes normally and leaves the refusal armed for the mw line that
  // follows.
  EXPECT_EQ(feed("md 4000 1\n", 0ms).find("Error"), std::string::npos) << "only a line that starts with mw";
  EXPECT_EQ(feed("mw 0 4000 700\n", 1ms), "mw 0 4000 700\r\nError: request refused\r\n# ");
  EXPECT_EQ(machine_.mem[0x4000], 0xA5);
  EXPECT_EQ(feed("mw 0 4000 1\n", 2ms), "mw 0 4000 1\r\n\r\n# ") << "once";
  EXPECT_EQ(machine_.mem[0x4000], 0);

  feed("load\n", 3ms);
  // Inside a load the text is matched against records. The first record is stored, the second is
  // refused and ends the load, and the error counts lines from the start of the load.
  monitor_->refuse_next("4010:");
  EXPECT_EQ(feed("4000: 01\n", 4ms), "");
  EXPECT_EQ(feed("4010: 02\n", 5ms), "Error: load line 2 refused\r\n# ");
  EXPECT_EQ(monitor_->mode(), Monitor::Mode::Command);
  EXPECT_EQ(machine_.mem[0x4000], 1);
  EXPECT_NE(machine_.mem[0x4010], 2);

  monitor_->refuse_next("");
  EXPECT_EQ(feed("\n", 6ms), "\r\n# ") << "an empty line is no request";
  EXPECT_EQ(feed("info\n", 7ms), "info\r\nError: request refused\r\n# ");
}

}  // namespace
