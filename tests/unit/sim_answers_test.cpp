// The board's answers over its line, read the way the loader reads them.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "core/monitor/answers.h"
#include "sim_fixture.h"
#include "core/memory_shadow.h"

namespace {

// Both numbers go out as lower-case hex without leading zeros, the form the board accepts without
// complaint: start 0x4005 and count 17 give "md 4005 11".
std::string md_request(unsigned start, unsigned count, const char* end = "\n") {
  char buf[64];
  std::snprintf(buf, sizeof buf, "md %x %x%s", start, count, end);
  return buf;
}

// Gives -1 when the line is too short for two characters at col. Where the text there does not
// begin with a hex digit, std::stoul throws, and the test fails by the exception.
int hex_at(const std::string& line, std::size_t col) {
  if (col + 2 > line.size()) return -1;
  return static_cast<int>(std::stoul(line.substr(col, 2), nullptr, 16));
}

// An md range answer read with the loader's row parser: skip four lines, then rows.
std::vector<int> read_md_range(const std::string& answer, unsigned start, unsigned end) {
  // The lines keep their CR LF, as the comparisons in the tests below show.
  std::vector<std::string> lines = lines_of(answer);
  auto shadow = std::make_unique<MemoryShadow>();
  unsigned next = start;
  // next is both the address of the coming row and the end condition; it moves on by the bytes
  // each row stored. For $4005 to $4015 the first row stores 11 and leads to $4010, the second
  // stores 6 and leads to $4016, past the end.
  for (std::size_t l = MD_SKIP_LINES; l < lines.size() && next <= end; ++l)
    next += static_cast<unsigned>(
        store_md_row(lines[l], static_cast<std::uint16_t>(next), static_cast<std::uint16_t>(end), *shadow));
  // The result holds just what was stored, so a short answer shows as a short vector. For an end
  // of $FFFF next becomes 0x10000, which an unsigned holds and which is the end of the shadow.
  return std::vector<int>(shadow->begin() + start, shadow->begin() + next);
}

// Both ends are included, so the count to ask for is end - start + 1, and equal ends mean one
// byte.
struct Range {
  unsigned start;
  unsigned end;
};

class SimAnswersTest : public SimTest {
 protected:
  // Fills all 64 KiB, ROM addresses included, since poke is not held by the write protection.
  // $4000 holds $40, $4001 holds $47 and $4100 holds $41, so neighbours in a row differ and so do
  // the same places in neighbouring pages.
  void SetUp() override {
    SimTest::SetUp();
    start();
    // Distinct contents so a byte read from the wrong column shows.
    for (unsigned a = 0; a < 0x10000; a += 1)
      board_->poke(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(a * 7 + (a >> 8)));
  }
};

TEST_F(SimAnswersTest, MdRangesGiveBackWhatTheBoardHolds) {
  // Full rows, a start and an end inside a row, a second row of a single byte ($4010), a range
  // within one row, the last row of memory, and one byte alone.
  const Range ranges[] = {{0x4000, 0x40FF}, {0x4005, 0x4015}, {0x4009, 0x4010},
                          {0x4002, 0x400C}, {0xFFF0, 0xFFFF}, {0x4000, 0x4000}};
  for (const Range& r : ranges) {
    SCOPED_TRACE(testing::Message() << std::hex << r.start << "-" << r.end);
    std::string answer = ask(md_request(r.start, r.end - r.start + 1));
    std::vector<int> got = read_md_range(answer, r.start, r.end);
    std::vector<std::uint8_t> held = board_->memory(static_cast<std::uint16_t>(r.start), r.end - r.start + 1);
    // Fatal, because the loop below indexes got by the size of held.
    ASSERT_EQ(got.size(), held.size());
    for (std::size_t i = 0; i < held.size(); ++i)
      EXPECT_EQ(got[i], held[i]) << "at " << std::hex << r.start + i;
    EXPECT_EQ(answer.substr(answer.size() - 4), "\r\n# ") << "an empty line, then the prompt";
  }
  EXPECT_TRUE(board_->complaints().empty());
}

TEST_F(SimAnswersTest, MdLayoutOfAPartialFirstRow) {
  // The count is hex: 11 means 17 bytes, 11 of them up to $400F and 6 in the row from $4010.
  std::string answer = ask("md 4005 11\n");
  std::vector<std::string> lines = lines_of(answer);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "md 4005 11\r\n");
  EXPECT_EQ(lines[1], "\r\n");
  // Eleven bytes $4005-$400F, the gap after the third ($4007).
  std::string row = lines[4];
  EXPECT_EQ(row.substr(0, 6), "4005: ");
  // Six characters of address come first, then three per byte, so column 14 is the usual blank
  // after the third byte and column 15 the extra one.
  EXPECT_EQ(row[6 + 3 * 3 - 1], ' ');
  EXPECT_EQ(row[6 + 3 * 3], ' ') << "extra blank between $4007 and $4008";
  EXPECT_EQ(row.size(), 6 + 3 * 11 + 1 - 1 + 2u);  // 11 bytes, one gap, no trailing blank, CR LF
  EXPECT_EQ(lines[5].substr(0, 6), "4010: ");
  // Six bytes do not reach the middle of the row, so there is no extra blank: 6 + 18 - 1 + 2 makes
  // 25 characters.
  EXPECT_EQ(lines[5].size(), 6 + 3 * 6 - 1 + 2u);
  EXPECT_EQ(lines[6], "\r\n");
  EXPECT_EQ(lines[7], "# ");
}

TEST_F(SimAnswersTest, MdStopsAtTheEndOfMemoryAndRefusesAStartAboveIt) {
  // 256 bytes are asked for, but only 8 are left before the end of memory. That makes one row:
  // four lines before it, then the empty line and the prompt, seven in all.
  std::string answer = ask("md fff8 100\n");
  std::vector<std::string> lines = lines_of(answer);
  ASSERT_EQ(lines.size(), 7u) << answer;
  EXPECT_EQ(lines[4].substr(0, 6), "FFF8: ");

  answer = ask("md 0 0\n");
  EXPECT_EQ(lines_of(answer).size(), 6u) << "a count of 0 gives no rows: " << answer;

  // One past the highest address: no header and no rows, just the echo, the error line and the
  // prompt.
  answer = ask("md 10000 1\n");
  lines = lines_of(answer);
  ASSERT_EQ(lines.size(), 3u) << answer;
  EXPECT_NE(lines[1].find("Error"), std::string::npos);
}

TEST_F(SimAnswersTest, OneByteMdInBothLineEndForms) {
  board_->poke(0xFE7A, 0x01);
  board_->poke(0xF031, 0x5A);
  std::vector<std::string> lf = lines_of(ask("md fe7a 1\n"));
  ASSERT_GE(lf.size(), 6u);
  // The address, its colon and a blank take six characters, so the first byte of a row starts at
  // column 6.
  EXPECT_EQ(hex_at(lf[4], 6), 0x01) << "the fifth line holds the byte";
  EXPECT_EQ(lf[5], "\r\n") << "the line the autostart reader reads after it";

  // With CR LF at its end the request gets its row one line earlier than with LF alone, so code
  // that counts lines has to know which ending it sent.
  std::vector<std::string> cr = lines_of(ask("md f031 1\r\n"));
  ASSERT_GE(cr.size(), 4u);
  EXPECT_EQ(cr[0], "md f031 1\r\n");
  EXPECT_EQ(hex_at(cr[3], 6), 0x5A) << "the fourth line holds the byte";
  // The LF after the CR belongs to the same line end: no second prompt follows.
  EXPECT_EQ(client_.read_for(200), "");
  EXPECT_TRUE(board_->complaints().empty());
}

TEST_F(SimAnswersTest, MwWritesRamAndLeavesRomAlone) {
  // $3FFF is the last ROM address. poke can change it where mw cannot, so the $11 has to outlive
  // the command.
  board_->poke(0x3FFF, 0x11);
  std::string answer = ask("mw 0 3fff 700\n");
  EXPECT_EQ(answer, "mw 0 3fff 700\r\n\r\n# ");
  EXPECT_EQ(board_->memory(0x3FFF, 1)[0], 0x11) << "ROM ignores writes";
  // Of the $700 bytes asked for, one falls on ROM, which leaves $6FF from $4000 on.
  std::vector<std::uint8_t> ram = board_->memory(0x4000, 0x6FF);
  EXPECT_EQ(std::count(ram.begin(), ram.end(), 0), 0x6FF);
  // The set-up left $3F at $46FF, so a zero here would mean that mw wrote one byte too many.
  EXPECT_NE(board_->memory(0x46FF, 1)[0], 0) << "count $700 from $3FFF ends at $46FE";

  ask("mw 1f f036 1\n");
  EXPECT_EQ(board_->memory(0xF036, 1)[0], 0x1F);
  EXPECT_TRUE(board_->complaints().empty());
}

TEST_F(SimAnswersTest, RdumpLinesCarryTheRegisters) {
  // Each register gets a different value, so two of them swapped in the dump would show.
  CpuRegisters regs;
  regs.pc = 0x4123;
  regs.ir = 0x91;
  regs.acc = 0x7E;
  regs.sr = 0x15;
  regs.x = 0xBEEF;
  regs.sp = 0xEFE0;
  regs.iv = 0x4800;
  board_->set_registers(regs);
  std::vector<std::string> lines = lines_of(ask("rdump\n"));
  // The echo, an empty line, the title, seven registers, one line without a $ value, and the
  // prompt.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "rdump\r\n");
  EXPECT_EQ(lines[1], "\r\n");
  EXPECT_NE(lines[2].find("register dump"), std::string::npos);
  const char* values[] = {"$4123", "$91", "$7E", "$15", "$BEEF", "$EFE0", "$4800"};
  for (int i = 0; i < 7; ++i) {
    // Cut at the CR, so that the text from $ to the end can be compared as a whole, digits and
    // all.
    std::string l = lines[3 + i].substr(0, lines[3 + i].find('\r'));
    EXPECT_EQ(l.substr(l.find('$')), values[i]) << l;
  }
  EXPECT_EQ(lines[10].find('$'), std::string::npos);
  EXPECT_EQ(lines[11], "# ");
}

TEST_F(SimAnswersTest, InfoLinesHoldTheirMarkers) {
  board_->poke(0xF036, 0x80);
  std::vector<std::string> lines = lines_of(ask("info\n"));
  ASSERT_EQ(lines.size(), 10u);
  auto after_first = [](const std::string& l, char m) { return l.substr(l.find(m) + 1, 2); };
  EXPECT_EQ(after_first(lines[3], '$').size(), 2u);
  EXPECT_EQ(after_first(lines[4], '$').size(), 2u);
  EXPECT_EQ(lines[5].substr(lines[5].find('V') + 1, 3), "1.3");
  // The flag byte is read after the last $ of its line, hence rfind; it has to show the $80 poked
  // above.
  EXPECT_EQ(lines[6].substr(lines[6].rfind('$') + 1, 2), "80");
  EXPECT_EQ(after_first(lines[7], '$').size(), 2u);
  EXPECT_EQ(lines[8], "\r\n");
  EXPECT_EQ(lines[9], "# ");
  // The tests know a reset by the words "ROM monitor", so an info answer must not contain them.
  for (const std::string& l : lines) EXPECT_EQ(l.find("ROM monitor"), std::string::npos) << l;
}

TEST_F(SimAnswersTest, AutoTogglesTheFlagInFiveLines) {
  // Starts with another bit set to show that only bit 0 changes: $40 becomes $41 and then $40
  // again.
  board_->poke(0xFE7A, 0x40);
  std::vector<std::string> lines = lines_of(ask("auto\n"));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[5], "# ");
  EXPECT_EQ(board_->memory(0xFE7A, 1)[0], 0x41);
  ask("auto\n");
  EXPECT_EQ(board_->memory(0xFE7A, 1)[0], 0x40);
}

TEST_F(SimAnswersTest, ProbeAndUnknownCommandsGiveAnErrorLineAndThePrompt) {
  std::vector<std::string> lines = lines_of(ask("xy\n"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "xy\r\n");
  EXPECT_NE(lines[1].find("Error"), std::string::npos);
  EXPECT_EQ(lines[2], "# ");
  EXPECT_TRUE(board_->complaints().empty()) << "the probe is the loader's own request";

  lines = lines_of(ask("frobnicate 12\n"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(board_->complaints().size(), 1u);

  EXPECT_EQ(ask("\n"), "\r\n# ") << "an empty line: the prompt";
}

// Enter in a terminal program sends CR alone; the board takes it like LF and CR LF.
TEST_F(SimAnswersTest, CrLfAndCrLfEndACommandAlike) {
  // The LF answer is the model; its start and end are checked first, so that the comparisons below
  // do not match two equally broken answers.
  const std::string by_lf = ask("info\n");
  ASSERT_EQ(by_lf.substr(0, 6), "info\r\n");
  ASSERT_EQ(by_lf.substr(by_lf.size() - 2), "# ");
  for (const char* end : {"\r", "\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(end));
    EXPECT_EQ(ask(std::string("info") + end), by_lf);
    EXPECT_EQ(ask(std::string("mw 5a 4000 1") + end), "mw 5a 4000 1\r\n\r\n# ");
  }
  EXPECT_EQ(board_->memory(0x4000, 1)[0], 0x5a);
  EXPECT_EQ(ask("xy\r"), ask("xy\n"));
  // A CR followed by a new command (no LF) loses nothing of it.
  EXPECT_EQ(ask("\r"), "\r\n# ");
  EXPECT_EQ(ask("info\r"), by_lf);
  EXPECT_TRUE(board_->complaints().empty()) << testing::PrintToString(board_->complaints());
}

TEST_F(SimAnswersTest, ResetByteGivesTheBannerAndThePrompt) {
  std::vector<std::string> lines = lines_of(ask("\x03"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "\r\n");
  EXPECT_NE(lines[1].find("ROM monitor"), std::string::npos);
  EXPECT_EQ(lines[2], "# ");

  // A half-typed line is forgotten; the banner's line end closes its echo.
  client_.send("md 40");
  lines = lines_of(ask("\x03"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "md 40\r\n");
  EXPECT_NE(lines[1].find("ROM monitor"), std::string::npos);
  // Had the half-typed text stayed in the buffer, this line end would have run "md 40" in place of
  // giving the bare prompt.
  EXPECT_EQ(ask("\n"), "\r\n# ");
}

TEST_F(SimAnswersTest, RequestsOutOfTheLoadersFormAreComplainedAbout) {
  // Three requests in the proper form come first, so the count of complaints is known to be 0 when
  // the loop starts.
  ask("md 4000 10\n");
  ask("mw 00 f036 1\n");
  ask("cpflash 4000 ff\n");
  ASSERT_TRUE(board_->complaints().empty());
  struct Case {
    const char* request;
    const char* why;
  };
  const Case cases[] = {
      {"md FE7A 1\n", "upper-case hex"},
      {"md 04000 1\n", "leading zero"},
      {"md  4000 1\n", "double blank"},
      {"mw 100 4000 1\n", "value above FF"},
  };
  // Each request must raise the total above the one before, so that several complaints about one
  // request cannot cover for a later one that drew none.
  std::size_t before = 0;
  for (const Case& c : cases) {
    ask(c.request);
    EXPECT_GT(board_->complaints().size(), before) << c.why;
    before = board_->complaints().size();
  }
}

}  // namespace
