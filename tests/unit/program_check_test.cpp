// The check a .ram file passes before a load sends a byte of it, and how a refused line is shown.
#include "core/monitor/program_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// send_size counts the bytes up to and including the line end of END, or the whole text without
// one. record_ends holds, for each record, the offset just past its line end.
struct GoodCase {
  const char* name;
  std::string text;
  std::size_t send_size;
  bool ended;
  std::vector<std::size_t> record_ends;
};

TEST(CheckProgram, RecordsAndWhereTheLoadStops) {
  const std::string long_comment = ";" + std::string(450, 'c') + "\n";
  // Offsets add up over line ends and blank lines. In the CR LF case the comment takes 5 bytes and
  // the record 13, so it ends at 18; the blank line brings 20 and END with its line end 25, the
  // size to send.
  const GoodCase cases[] = {
      {"empty file", "", 0, false, {}},
      {"CR LF", "; c\r\n4000: 01 02\r\n\r\nEND\r\n", 25, true, {18}},
      {"LF", "; c\n4000: 01 02\nEND\n", 20, true, {16}},
      {"CR alone", "4000: 01\r4001: 02\rEND\r", 22, true, {9, 18}},
      {"END takes its CR LF, then stops", "4000: 01\r\nEND\r\nmw 55 4100 10\r\neflash\r\n", 15, true, {10}},
      {"END ends at its CR when no LF follows", "END\rmw 55 4100 10\n", 4, true, {}},
      {"END without a line end", "4000: 01\nEND", 12, true, {9}},
      {"lines after END are not read", "END\n\x03 4000: zz\n", 4, true, {}},
      {"no END: the whole file", "4000: 01\n4010: 02", 17, false, {9, 17}},
      {"a long comment is a comment", long_comment + "END\n", long_comment.size() + 4, true, {}},
      {"a NUL byte in a comment", ";a\0b\n4000: 01\nEND\n"s, 18, true, {14}},
      {"trailing blanks and tabs", "4000: 01 \t\nEND  \n", 17, true, {11}},
      {"lower-case hex", "4abc: ff 0a\nEND\n", 16, true, {12}},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramCheck check = check_program(c.text);
    ASSERT_TRUE(check.ok()) << "line " << check.bad_line << ": " << check.reason;
    EXPECT_EQ(check.send_size, c.send_size);
    EXPECT_EQ(check.ended, c.ended);
    std::vector<std::size_t> ends;
    for (const ProgramRecord& r : check.records) ends.push_back(r.end);
    EXPECT_EQ(ends, c.record_ends);
  }
}

TEST(CheckProgram, RecordsCarryTheirAddressAndBytes) {
  // The second record fills FFFE and FFFF, the last two addresses, and is still accepted; the
  // refused "FFFF: 01 02" in the next test goes one byte further. Hex digits may mix upper and
  // lower case.
  const ProgramCheck check = check_program(";x\n4000: 90 01 99\nFFFE: AB cd\nEND\n");
  ASSERT_TRUE(check.ok());
  ASSERT_EQ(check.records.size(), 2u);
  EXPECT_EQ(check.records[0].addr, 0x4000);
  EXPECT_EQ(check.records[0].bytes, (std::vector<std::uint8_t>{0x90, 0x01, 0x99}));
  EXPECT_EQ(check.records[1].addr, 0xFFFE);
  EXPECT_EQ(check.records[1].bytes, (std::vector<std::uint8_t>{0xAB, 0xCD}));
}

// Lines count from 1, and CR LF, a lone CR and a lone LF each end one. bad_text is the refused
// line without its line end.
struct BadCase {
  const char* name;
  std::string text;
  unsigned line;
  std::string bad_text;
  std::string reason;  // its start
};

TEST(CheckProgram, TheFirstLineThatIsNoRecord) {
  // Data bytes count from 1 in the reason, so "01 0G" fails at byte 2. The megabyte line is kept
  // only to SHOWN_LINE_MAX + 1 characters: enough for shown_line() to see that it is too long and
  // add its dots. The DEL text is split in two because a hex escape would take the digits after it
  // as its own.
  const BadCase cases[] = {
      {"a command", "; p\r\n4000: 01\r\nmw 55 4100 10\r\neflash\r\nEND\r\n", 3, "mw 55 4100 10",
       "not a record"},
      {"a bad byte", "4000: 01 0G\nEND\n", 1, "4000: 01 0G", "bad byte 2"},
      {"seventeen bytes", "4000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10\n", 1,
       "4000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10", "more than 16 bytes"},
      {"past FFFF", "FFFF: 01 02\n", 1, "FFFF: 01 02", "record runs past FFFF"},
      {"no bytes", "4000:\n", 1, "4000:", "record without data bytes"},
      {"a NUL byte in a record", "4000: 01\0\nEND\n"s, 1, "4000: 01\0"s, "bad byte 2"},
      {"CR LF counts as one line end", "; a\r\n; b\r\n\r\nxy\r\n", 4, "xy", "not a record"},
      {"a CR alone ends a line", "; a comment\reflash\r\nEND\r\n", 2, "eflash", "not a record"},
      {"a CR inside a record", "4000: 01 02\r03\r\nEND\r\n", 2, "03", "not a record"},
      {"END with more on its line", "4000: 01\nEND mw 0 0 1\n", 2, "END mw 0 0 1", "not a record"},
      {"lower-case end", "end\n", 1, "end", "not a record"},
      {"the reset byte in a comment", "; stop \x03\nEND\n", 1, "; stop \x03", "holds the byte 0x03"},
      {"the step byte in a comment", "; \x01\nEND\n", 1, "; \x01", "holds the byte 0x01"},
      {"the run byte in a comment", "; \x02\nEND\n", 1, "; \x02", "holds the byte 0x02"},
      // A backspace would turn the comment into the record "4000: 11" on the board.
      {"a backspace in a comment", ";\b4000: 11\nEND\n", 1, ";\b4000: 11", "holds the byte 0x08"},
      {"DEL in a comment",
       ";\x7f"
       "4000: 11\nEND\n",
       1,
       ";\x7f"
       "4000: 11",
       "holds the byte 0x7F"},
      {"a megabyte on one line", std::string(1 << 20, '4'), 1, std::string(SHOWN_LINE_MAX + 1, '4'),
       "not a record"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramCheck check = check_program(c.text);
    EXPECT_FALSE(check.ok());
    EXPECT_EQ(check.bad_line, c.line);
    EXPECT_EQ(check.bad_text, c.bad_text);
    // Only the start is compared, as the reason may go on with details after it.
    EXPECT_EQ(check.reason.rfind(c.reason, 0), 0u) << check.reason;
    EXPECT_TRUE(check.records.empty() || check.bad_line > 1);
  }
}

TEST(ShownLine, EscapesWhatIsNoTextAndCutsLongLines) {
  struct Case {
    const char* name;
    std::string line;
    std::string shown;
  };
  // The limit counts shown characters and not bytes of the line, and the dots come on top of it.
  // With SHOWN_LINE_MAX - 2 letters in place, the four characters of "\x01" do not fit the last
  // two places, so the whole escape is dropped and the dots follow the letters. Doubling the
  // backslash keeps a typed "\x03" apart from the real byte 0x03.
  const Case cases[] = {
      {"text as it stands", "mw 55 4100 10", "mw 55 4100 10"},
      {"control bytes", "a\x03z\x7f", "a\\x03z\\x7F"},
      {"NUL", "a\0b"s, "a\\x00b"},
      {"tab", "a\tb", "a\\tb"},
      {"a backslash is doubled", "a\\x03", "a\\\\x03"},
      {"bytes above 7F", "\xc3\xa4", "\\xC3\\xA4"},
      {"just fits", std::string(SHOWN_LINE_MAX, 'x'), std::string(SHOWN_LINE_MAX, 'x')},
      {"one too many", std::string(SHOWN_LINE_MAX + 1, 'x'), std::string(SHOWN_LINE_MAX, 'x') + "..."},
      // An escape is never cut in two.
      {"cut before an escape", std::string(SHOWN_LINE_MAX - 2, 'x') + "\x01y",
       std::string(SHOWN_LINE_MAX - 2, 'x') + "..."},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown_line(c.line), c.shown);
  }
}

}  // namespace
