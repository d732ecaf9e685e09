// The reading of .ram lines: the board's own reader and the loader's must agree on one table of
// lines, line by line and as lines of a file; then the example programs, read by the board.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "board_machine.h"
#include "core/inspect/opcode_table.h"
#include "core/monitor/ram_record.h"
#include "core/monitor/verify.h"
#include "load_record.h"
#include "monitor.h"

namespace {

using namespace std::string_literals;

// What a line should be read as, in terms of neither reader: core_kind() and board_kind() map each
// reader's own kinds onto these values. is_name() uses the value as an index, so a change of order
// or a new value here needs the same change in its array.
enum class Is { Data, Comment, End, Empty, Bad };

struct LineCase {
  const char* name;
  // A std::string and not a pointer, so that a NUL counts as part of the line: the row "4000:
  // 01\0"s is nine bytes long, where a plain literal would stop at eight and read as a good
  // record.
  std::string line;  // as a reader gets it: the line end taken off
  Is is;
  // Address and bytes are given for Data rows only; for the other kinds the tests expect the
  // readers to hand back no bytes.
  unsigned addr = 0;
  std::vector<std::uint8_t> bytes = {};
};

// GoogleTest finds this by argument-dependent lookup when a LineCase is printed. The line goes
// through PrintToString so that tabs, CRs and NULs show as escapes in a failure message.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name << ": " << testing::PrintToString(c.line); }

// A full record: sixteen bytes are read and seventeen are refused. The rows place these at the top
// of memory too: from FFF0 the last byte lands on FFFF and fits, from FFF1 it would land on 10000
// and the line is bad.
const std::vector<std::uint8_t> SIXTEEN = {0x90, 0x00, 0x99, 0xF0, 0x32, 0xA0, 0x00, 0x00,
                                           0x83, 0xD6, 0x40, 0x08, 0x80, 0xC1, 0x40, 0x02};

// The one table both readers are held to.
const std::vector<LineCase>& line_cases() {
  // Built at the first call and shared by both tests. Rows that differ by one character sit side
  // by side on purpose, because they mark the edge between a good line and a bad one.
  static const std::vector<LineCase> cases = {
      {"one byte", "4000: 01", Is::Data, 0x4000, {0x01}},
      {"five bytes", "4000: 90 00 99 F0 32", Is::Data, 0x4000, {0x90, 0x00, 0x99, 0xF0, 0x32}},
      {"sixteen bytes", "4000: 90 00 99 F0 32 A0 00 00 83 D6 40 08 80 C1 40 02", Is::Data, 0x4000, SIXTEEN},
      {"lower-case hex", "abcd: ef 0a", Is::Data, 0xABCD, {0xEF, 0x0A}},
      {"mixed case", "4a0F: Ab cD", Is::Data, 0x4A0F, {0xAB, 0xCD}},
      {"the last address", "FFFF: 01", Is::Data, 0xFFFF, {0x01}},
      {"sixteen bytes up to FFFF", "FFF0: 90 00 99 F0 32 A0 00 00 83 D6 40 08 80 C1 40 02", Is::Data, 0xFFF0,
       SIXTEEN},
      {"into ROM", "0000: 01 02", Is::Data, 0x0000, {0x01, 0x02}},
      {"trailing blanks", "fff0: ab cd  ", Is::Data, 0xFFF0, {0xAB, 0xCD}},
      {"trailing tab", "4000: 01\t", Is::Data, 0x4000, {0x01}},
      {"trailing blanks and tabs", "4000: 01 \t \t", Is::Data, 0x4000, {0x01}},

      {"comment", "; listing", Is::Comment},
      {"bare semicolon", ";", Is::Comment},
      {"comment that looks like a record", ";4000: 01", Is::Comment},
      {"comment of anything", ";\tEND 4000: zz", Is::Comment},
      {"comment with trailing blanks", "; x   ", Is::Comment},

      {"END", "END", Is::End},
      {"END and blanks", "END  ", Is::End},
      {"END and a tab", "END\t", Is::End},

      {"empty", "", Is::Empty},
      {"blanks", "   ", Is::Empty},
      {"a tab", "\t", Is::Empty},
      {"blanks and tabs", " \t ", Is::Empty},

      {"end in lower case", "end", Is::Bad},
      {"End", "End", Is::Bad},
      {"END after a blank", " END", Is::Bad},
      {"END and more", "END ;x", Is::Bad},
      {"ENDX", "ENDX", Is::Bad},
      {"comment after a blank", " ; x", Is::Bad},
      {"record after a blank", " 4000: 01", Is::Bad},
      {"no bytes", "4000:", Is::Bad},
      {"no bytes, a blank", "4000: ", Is::Bad},
      {"one digit", "4000: 1", Is::Bad},
      {"three digits", "4000: 123", Is::Bad},
      {"no blank", "4000:12", Is::Bad},
      {"two blanks before a byte", "4000:  12", Is::Bad},
      {"two blanks between bytes", "4000: 12  34", Is::Bad},
      {"comma", "4000: 12,34", Is::Bad},
      {"not hex, second digit", "4000: 12 3G", Is::Bad},
      {"not hex, first digit", "4000: G1", Is::Bad},
      {"sign", "4000: -1", Is::Bad},
      {"comment after the bytes", "4000: 01 ;x", Is::Bad},
      {"short address", "400: 12", Is::Bad},
      {"five digits of address", "40000: 12", Is::Bad},
      {"no colon", "4000 12", Is::Bad},
      {"blank before the colon", "4000 : 12", Is::Bad},
      {"address not hex", "400G: 12", Is::Bad},
      {"address with a prefix", "$400: 12", Is::Bad},
      {"colon alone", ":", Is::Bad},
      {"seventeen bytes", "4000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10", Is::Bad},
      {"two bytes from FFFF", "FFFF: 01 02", Is::Bad},
      {"sixteen bytes from FFF1", "FFF1: 90 00 99 F0 32 A0 00 00 83 D6 40 08 80 C1 40 02", Is::Bad},
      {"a CR left at the end", "4000: 01\r", Is::Bad},
      {"a CR left after END", "END\r", Is::Bad},
      {"a CR alone", "\r", Is::Bad},
      {"a CR between bytes", "4000: 01\r02", Is::Bad},
      {"NUL byte", "4000: 01\0"s, Is::Bad},
      {"NUL alone", "\0"s, Is::Bad},
      {"DEL", "4000: 01\x7f", Is::Bad},
      {"high-bit digits", "4000: \xb1\xb2", Is::Bad},
      {"high-bit byte alone", "\xff", Is::Bad},
  };
  return cases;
}

// The switch has no default, so a compiler can warn when the loader gains a kind; Error leaves the
// switch and comes out as Bad.
Is core_kind(RamRecord::Kind k) {
  switch (k) {
    case RamRecord::Kind::Data: return Is::Data;
    case RamRecord::Kind::Comment: return Is::Comment;
    case RamRecord::Kind::End: return Is::End;
    case RamRecord::Kind::Empty: return Is::Empty;
    case RamRecord::Kind::Error: break;
  }
  return Is::Bad;
}

// The same mapping for the board's reader, whose failing kind is called Bad and not Error.
Is board_kind(LoadRecord::Kind k) {
  switch (k) {
    case LoadRecord::Kind::Data: return Is::Data;
    case LoadRecord::Kind::Comment: return Is::Comment;
    case LoadRecord::Kind::End: return Is::End;
    case LoadRecord::Kind::Empty: return Is::Empty;
    case LoadRecord::Kind::Bad: break;
  }
  return Is::Bad;
}

// The tests compare these words and not the enum values, so a failure prints "comment" against
// "bad" and not two bare numbers.
const char* is_name(Is is) {
  static const char* names[] = {"data", "comment", "END", "empty", "bad"};
  return names[static_cast<int>(is)];
}

// Each line goes straight into both parsers, with no file or monitor around them, so rows with
// control bytes are covered here even though the file test below passes over them.
TEST(RamLineReaders, BothReadEveryLineOfTheTableAlike) {
  for (const LineCase& c : line_cases()) {
    SCOPED_TRACE(testing::PrintToString(c));
    const RamRecord loader = parse_ram_record(c.line);
    const LoadRecord board = read_load_record(c.line);
    EXPECT_STREQ(is_name(core_kind(loader.kind)), is_name(c.is)) << "loader: " << loader.error;
    EXPECT_STREQ(is_name(board_kind(board.kind)), is_name(c.is)) << "board: " << board.why;
    if (c.is == Is::Data) {
      EXPECT_EQ(loader.addr, c.addr);
      EXPECT_EQ(loader.bytes, c.bytes);
      EXPECT_EQ(board.address, c.addr);
      EXPECT_EQ(board.bytes, c.bytes);
    } else {
      // A line that fails halfway must not leave its good start behind: "4000: 12 3G" has read 12
      // before it meets the G, and still has to come back with no bytes.
      EXPECT_TRUE(loader.bytes.empty());
      EXPECT_TRUE(board.bytes.empty());
    }
    if (c.is == Is::Bad) {
      EXPECT_FALSE(board.why.empty());
      // The board's error line and the loader's verify give the same reason for a line.
      EXPECT_EQ(loader.error, board.why);
    }
  }
}

// The lines of the table the monitor takes as they stand: it drops control bytes (a tab among
// them) with a complaint and edits at DEL, which its reader never sees.
bool monitor_takes_as_is(const std::string& line) {
  for (char ch : line) {
    // The cast gives high-bit characters their values from 0x80 to 0xFF, so "\xff" is 255 and is
    // turned away by the upper bound.
    const auto u = static_cast<unsigned char>(ch);
    if ((u < 0x20 && ch != '\t') || u >= 0x7f || ch == '\r') return false;
  }
  return true;
}

// Each line of the table as the first line of a file, ended by LF, CR LF or CR, then a record
// and END: the board loading it and the loader reading it for verify come to the same.
TEST(RamLineReaders, BoardAndVerifyReadTheTableAlikeAsAFile) {
  const std::string after = "8000: A5\r\nEND\r\n";
  for (const LineCase& c : line_cases()) {
    if (!monitor_takes_as_is(c.line)) continue;
    for (const char* end : {"\n", "\r\n", "\r"}) {
      SCOPED_TRACE(testing::PrintToString(c) + " ended by " + testing::PrintToString(std::string(end)));
      const std::string file = c.line + end + after;
      // END closes the load and a bad line breaks it off, so for those two the marker record must
      // have no effect.
      const bool goes_on = c.is == Is::Data || c.is == Is::Comment || c.is == Is::Empty;

      // A new machine for each row and line end, so that bytes loaded by an earlier row cannot
      // satisfy the checks of this one.
      Machine machine;
      Monitor monitor(machine, false);
      MonitorOutput out;
      monitor.power_on(false, out);
      const auto now = Monitor::Clock::now();
      monitor.receive("load\n", now, out);
      // Drops what power-on and the load command printed, so that the checks below see only the
      // answer to the file.
      out.tx.clear();
      monitor.receive(file, now, out);
      if (c.is == Is::Bad) {
        // rfind() with position 0 can match only at the very start, which makes it a "starts with"
        // test. Whatever the monitor prints after that is not compared.
        EXPECT_EQ(out.tx.rfind("Error: load line 1: ", 0), 0u) << out.tx;
      } else {
        EXPECT_EQ(out.tx.rfind("Success!\r\n# ", 0), 0u) << out.tx;
      }
      EXPECT_EQ(machine.mem[0x8000], goes_on ? 0xA5 : 0x00);
      // Rows below RAM_START, such as the one at 0000, are not looked up in the board's memory;
      // the loader's image is checked for them further down.
      if (c.is == Is::Data && c.addr >= RAM_START) {
        for (std::size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(machine.mem[c.addr + i], c.bytes[i]);
      }

      const ImageRead read = read_program_image(file);
      if (c.is == Is::Bad) {
        EXPECT_FALSE(read.image.has_value());
        EXPECT_EQ(read.bad_line, 1u);
        continue;
      }
      ASSERT_TRUE(read.image.has_value()) << read.reason;
      const ProgramImage& image = *read.image;
      EXPECT_EQ(image.written[0x8000], goes_on);
      // The count is of bytes written: the five-byte row gives 5 + 1 = 6 with the marker, a
      // comment row gives 0 + 1 = 1, and an END row gives 0.
      EXPECT_EQ(image.count, (c.is == Is::Data ? c.bytes.size() : 0) + (goes_on ? 1 : 0));
      if (c.is == Is::Data) {
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
          // The written flag is checked beside the value because a record may write 00, which the
          // value alone would not tell from an untouched address.
          EXPECT_TRUE(image.written[c.addr + i]);
          EXPECT_EQ(image.bytes[c.addr + i], c.bytes[i]);
        }
      }
    }
  }
}

// Each example's listing agrees with its records and with the instruction set.
TEST(SimRecordTest, ExampleListingsMatchTheirRecordsAndTheOpcodeTable) {
  int files = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(TRELLIQ_SOURCE_DIR) + "/examples")) {
    if (entry.path().extension() != ".ram") continue;
    ++files;
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(entry.path(), std::ios::binary);
    // Wider than a byte so that -1 can mean "no record wrote here". A listing line for such an
    // address then fails, even where it lists 00.
    std::vector<int> memory(0x10000, -1);
    std::vector<std::string> listing;
    bool ended = false;
    int comment_lines = 0;
    for (std::string line; std::getline(in, line);) {
      ASSERT_FALSE(ended) << "nothing after END";
      ASSERT_TRUE(!line.empty() && line.back() == '\r') << "CR LF line ends: " << line;
      // The CR has to go before the line is parsed, since the reader takes a CR left at the end as
      // an error.
      line.pop_back();
      const LoadRecord r = read_load_record(line);
      ASSERT_NE(r.kind, LoadRecord::Kind::Bad) << line << ": " << r.why;
      if (r.kind == LoadRecord::Kind::Comment) {
        ++comment_lines;
        listing.push_back(line);
      }
      if (r.kind == LoadRecord::Kind::End) ended = true;
      // Comments, END and empty lines carry no bytes, so the loop does nothing for them.
      for (std::size_t i = 0; i < r.bytes.size(); ++i) memory[r.address + i] = r.bytes[i];
    }
    EXPECT_TRUE(ended);
    EXPECT_GE(comment_lines, 6);
    int instructions = 0;
    for (const std::string& l : listing) {
      // "; ADDR  BYTES  MNEMONIC ..." with the bytes as pairs of hex digits.
      std::istringstream ls(l.substr(1));
      std::string addr_text;
      // Tells listing lines from prose by the first word: exactly four upper-case hex digits. A
      // prose comment that began with a word such as FACE would be taken for an address, so the
      // examples must avoid that.
      if (!(ls >> addr_text) || addr_text.size() != 4 ||
          addr_text.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        continue;
      unsigned addr = std::stoul(addr_text, nullptr, 16);
      std::vector<int> bytes;
      std::string word;
      // Takes pairs of hex digits until a word is something else, and that word stays in `word` as
      // the mnemonic for the check below. Digits must be upper case; a pair such as "9a" would end
      // the bytes early.
      while (ls >> word && word.size() == 2 &&
             word.find_first_not_of("0123456789ABCDEF") == std::string::npos)
        bytes.push_back(std::stoi(word, nullptr, 16));
      for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(memory[addr + i], bytes[i]) << l;
      if (bytes.size() > 3) continue;  // a data table, not an instruction
      const OpcodeEntry& op = opcode_table[bytes[0]];
      // The table's mnemonic may be padded with blanks, which are cut off before comparing. If it
      // were all blanks, npos + 1 wraps to 0 and the whole text goes.
      std::string mnemonic = op.mnemonic;
      mnemonic.erase(mnemonic.find_last_not_of(' ') + 1);
      EXPECT_EQ(word, mnemonic) << l;
      EXPECT_EQ(op.length, static_cast<int>(bytes.size())) << l;
      ++instructions;
    }
    // Without this, a listing in a layout the parsing above does not recognise would be skipped
    // line by line and pass unchecked.
    EXPECT_GE(instructions, 3);
  }
  // Guards against a wrong or empty directory, where the loop would check nothing and the test
  // would still pass.
  EXPECT_GE(files, 2);
}

TEST(SimRecordTest, HexNumbersOfOneToEightDigits) {
  std::uint32_t v = 0;
  EXPECT_TRUE(parse_hex("fe7A", v));
  EXPECT_EQ(v, 0xFE7Au);
  EXPECT_TRUE(parse_hex("ffffffff", v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  // Nine digits: the value is 2 to the power 32, one more than the result can hold. It must be
  // refused and not wrapped to 0.
  EXPECT_FALSE(parse_hex("100000000", v));
  EXPECT_FALSE(parse_hex("", v));
  EXPECT_FALSE(parse_hex("$40", v));
  EXPECT_FALSE(parse_hex("40 ", v));
}

}  // namespace
