// The board's answers read the loader's way: through its port layer and line reader, with the
// Foundation's answer parsers. What they give back must be what the board holds.
#include <array>
#include <cstdio>

#include "core/app_state.h"
#include "core_reset.h"
#include "core/monitor/answers.h"
#include "core/monitor/channel.h"
#include "core/serial/port.h"
#include "sim_fixture.h"
#include "core/memory_shadow.h"

namespace {

// Each test runs once for each baud value, 0 and 38400. Requests and answers go through the
// connected session, while poke() and memory() reach the board's memory directly, so the expected
// bytes never pass through the parsers being tested.
class SimLoaderReadingTest : public SimTest, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    reset_core();
    BoardOptions o = options();
    o.baud = GetParam();
    board_ = &session_.connect(o);
    ASSERT_TRUE(board_->serving()) << board_->last_error();
    ASSERT_TRUE(session().connected()) << last_open_error();
    // The pattern makes misplaced bytes visible. 13 is odd, so the 256 bytes of a page all differ,
    // and the page number shifts the pattern from one page to the next: $4000 holds 0x41, $4001
    // holds 0x4E and $4100 holds 0x42.
    for (unsigned a = 0; a < 0x10000; ++a)
      board_->poke(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(a * 13 + (a >> 8) + 1));
  }
  void TearDown() override {
    session_.close();
    reset_core();
  }
  void request(const std::string& text) {
    ASSERT_EQ(test_write(text.data(), text.size()), static_cast<long>(text.size()));
  }
  // Reads and drops n lines, each of which must arrive intact. The parsers take one line at a
  // time, so a wrong count hands them the wrong line.
  void skip(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(Exchange().read_line().ok()) << "line " << i;
  }
};

TEST_P(SimLoaderReadingTest, MdRangesFillTheShadowWithTheBoardsBytes) {
  struct Range {
    std::uint16_t start;
    std::uint16_t end;
  };
  // The ranges cover a whole page, starts and ends in the middle of a row, the top of the address
  // space and a single byte.
  const Range ranges[] = {{0x4000, 0x40FF}, {0x4005, 0x4015}, {0x4009, 0x4010},
                          {0x4002, 0x400C}, {0xFFF0, 0xFFFF}, {0x4000, 0x4000}};
  for (const Range& r : ranges) {
    SCOPED_TRACE(testing::Message() << std::hex << r.start << "-" << r.end);
    // A fresh, zeroed shadow for each range keeps bytes stored by an earlier one from hiding a row
    // that was not stored.
    auto shadow = std::make_unique<MemoryShadow>();
    shadow->fill(0);
    char req[48];
    // Both numbers are sent in hex and the second is a count, not an end address: $4005 to $4015
    // becomes "md 4005 11", which is 17 bytes.
    std::snprintf(req, sizeof req, "md %x %x\n", r.start, r.end - r.start + 1);
    request(req);
    skip(MD_SKIP_LINES);
    // Wider than an address on purpose: after the row that ends at $FFFF it becomes 0x10000 and
    // the loop stops, where 16 bits would wrap to 0 and go on.
    unsigned next = r.start;
    int rows = 0;
    while (next <= r.end) {
      AnswerLine l = Exchange().read_line();
      ASSERT_EQ(l.status, LineStatus::Line) << "row " << rows;
      int stored = store_md_row(l.text, static_cast<std::uint16_t>(next), r.end, *shadow);
      // A row gives its full count or what is left of the range, whichever is less; for $4000 to
      // $4000 that is 1. A wrong count ends the test here, so the loop cannot spin without
      // progress.
      ASSERT_EQ(stored, std::min<int>(md_row_byte_count(static_cast<std::uint16_t>(next)), r.end - next + 1))
          << l.text;
      next += static_cast<unsigned>(stored);
      ++rows;
    }
    std::vector<std::uint8_t> held = board_->memory(r.start, r.end - r.start + 1);
    EXPECT_TRUE(std::equal(held.begin(), held.end(), shadow->begin() + r.start));
    EXPECT_EQ(Exchange().read_line().text, "\r\n");
    EXPECT_EQ(Exchange().wait_for_prompt(), 0);
  }
  EXPECT_TRUE(board_->complaints().empty());
}

TEST_P(SimLoaderReadingTest, OneByteReadsOfEveryRegisterTheLoaderShows) {
  const std::uint16_t regs[] = {0xF031, 0xF032, 0xF011, 0xF012, 0xF014,
                                0xF015, 0xF036, 0xF017, 0xF018, 0xFE7A};
  for (std::uint16_t addr : regs) {
    SCOPED_TRACE(testing::Message() << std::hex << addr);
    std::uint8_t held = board_->memory(addr, 1)[0];
    char req[32];
    // The I/O window's form: CR LF, value on the fourth line, then the prompt.
    std::snprintf(req, sizeof req, "md %x 1\r\n", addr);
    request(req);
    skip(MD_CR_SKIP_LINES);
    EXPECT_EQ(md_byte_two_digits(Exchange().read_line().text), held);
    EXPECT_EQ(Exchange().wait_for_prompt(), 0);
    // The autostart and clock readers' form: LF, value on the fifth line.
    std::snprintf(req, sizeof req, "md %x 1\n", addr);
    request(req);
    skip(MD_SKIP_LINES);
    EXPECT_EQ(md_byte_value(Exchange().read_line().text), held);
    // In this form one more line stands between the value and the prompt; in the CR LF form above
    // the prompt follows the value line directly.
    skip(1);
    EXPECT_EQ(Exchange().wait_for_prompt(), 0);
  }
  EXPECT_TRUE(board_->complaints().empty());
}

TEST_P(SimLoaderReadingTest, RegisterDumpAndInfoReadBackTheBoardsValues) {
  // Values with leading zeros, such as 0x00 and 0x0102, show that the dump keeps two digits for
  // byte registers and four for the wide ones.
  CpuRegisters r;
  r.pc = 0x4ABC;
  r.ir = 0x9D;
  r.acc = 0x00;
  r.sr = 0x1F;
  r.x = 0x0102;
  r.sp = 0xEF00;
  r.iv = 0xFFFE;
  board_->set_registers(r);
  ASSERT_EQ(Exchange().send_cmd(CMD_RDUMP), 6);
  MarkerResult m = Exchange().wait_for_marker({RDUMP_MARKER});
  ASSERT_TRUE(m.found()) << m.line;
  const char* texts[] = {"$4ABC", "$9D", "$00", "$1F", "$0102", "$EF00", "$FFFE"};
  for (const char* t : texts) EXPECT_EQ(register_text(Exchange().read_line().text), t);
  skip(1);
  EXPECT_EQ(Exchange().wait_for_prompt(), 0);

  // Replaces the pattern byte at $F036 with the value that the clock divider line of the info
  // answer must give back below.
  board_->poke(0xF036, 0x80);
  ASSERT_EQ(Exchange().send_cmd(CMD_INFO), 5);
  skip(INFO_SKIP_LINES);
  // Each read uses up one line, so these checks must stay in the order in which the board prints
  // them.
  EXPECT_TRUE(info_version_text(Exchange().read_line().text).has_value());
  EXPECT_TRUE(info_version_text(Exchange().read_line().text).has_value());
  EXPECT_EQ(info_monitor_version(Exchange().read_line().text), "1.3");
  EXPECT_EQ(info_clock_divider(Exchange().read_line().text), 0x80);
  EXPECT_TRUE(info_version_text(Exchange().read_line().text).has_value());
  EXPECT_EQ(Exchange().wait_for_prompt(), 0);
  EXPECT_TRUE(board_->complaints().empty());
}

// Unpaced, and at the real line's pace, where answers trickle in a few bytes at a time.
INSTANTIATE_TEST_SUITE_P(Baud, SimLoaderReadingTest, testing::Values(0, 38400),
                         [](const testing::TestParamInfo<int>& i) { return i.param ? "Paced" : "Unpaced"; });

}  // namespace
