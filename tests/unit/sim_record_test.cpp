// The board's reading of .ram lines, and the example programs read with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/inspect/opcode_table.h"
#include "core/monitor/ram_record.h"

namespace {

using Kind = RamRecord::Kind;

TEST(SimRecordTest, LinesOfAProgram) {
  struct Case {
    const char* line;
    Kind kind;
    unsigned addr;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"4000: 90 00 99 F0 32", Kind::Data, 0x4000, {0x90, 0x00, 0x99, 0xF0, 0x32}},
      {"4000: 90 00 99 F0 32 A0 00 00 83 D6 40 08 80 C1 40 02",
       Kind::Data,
       0x4000,
       {0x90, 0x00, 0x99, 0xF0, 0x32, 0xA0, 0x00, 0x00, 0x83, 0xD6, 0x40, 0x08, 0x80, 0xC1, 0x40, 0x02}},
      {"fff0: ab cd  ", Kind::Data, 0xFFF0, {0xAB, 0xCD}},  // trailing blanks carry nothing
      {"FFFF: 01", Kind::Data, 0xFFFF, {0x01}},
      {"; listing", Kind::Comment, 0, {}},
      {";", Kind::Comment, 0, {}},
      {"END", Kind::End, 0, {}},
      {"", Kind::Empty, 0, {}},
      {"4000:", Kind::Error, 0, {}},                                                     // no bytes
      {"4000: 1", Kind::Error, 0, {}},                                                   // one digit
      {"4000:12", Kind::Error, 0, {}},                                                   // no blank
      {"4000: 12 3G", Kind::Error, 0, {}},                                               // not hex
      {"400: 12", Kind::Error, 0, {}},                                                   // short address
      {"4000 12", Kind::Error, 0, {}},                                                   // no colon
      {"4000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10", Kind::Error, 0, {}},  // 17 bytes
      {"FFFF: 01 02", Kind::Error, 0, {}},                                               // past FFFF
      {"end", Kind::Error, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RamRecord r = parse_ram_record(c.line);
    EXPECT_EQ(r.kind, c.kind) << r.error;
    if (c.kind == Kind::Data) {
      EXPECT_EQ(r.addr, c.addr);
      EXPECT_EQ(r.bytes, c.bytes);
    }
    if (c.kind == Kind::Error) {
      EXPECT_FALSE(r.error.empty());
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
    std::vector<int> memory(0x10000, -1);
    std::vector<std::string> listing;
    bool ended = false;
    int comment_lines = 0;
    for (std::string line; std::getline(in, line);) {
      ASSERT_FALSE(ended) << "nothing after END";
      ASSERT_TRUE(!line.empty() && line.back() == '\r') << "CR LF line ends: " << line;
      line.pop_back();
      RamRecord r = parse_ram_record(line);
      ASSERT_NE(r.kind, Kind::Error) << line << ": " << r.error;
      if (r.kind == Kind::Comment) {
        ++comment_lines;
        listing.push_back(line);
      }
      if (r.kind == Kind::End) ended = true;
      for (std::size_t i = 0; i < r.bytes.size(); ++i) memory[r.addr + i] = r.bytes[i];
    }
    EXPECT_TRUE(ended);
    EXPECT_GE(comment_lines, 6);
    int instructions = 0;
    for (const std::string& l : listing) {
      // "; ADDR  BYTES  MNEMONIC ..." with the bytes as pairs of hex digits.
      std::istringstream ls(l.substr(1));
      std::string addr_text;
      if (!(ls >> addr_text) || addr_text.size() != 4 ||
          addr_text.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        continue;
      unsigned addr = std::stoul(addr_text, nullptr, 16);
      std::vector<int> bytes;
      std::string word;
      while (ls >> word && word.size() == 2 &&
             word.find_first_not_of("0123456789ABCDEF") == std::string::npos)
        bytes.push_back(std::stoi(word, nullptr, 16));
      for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(memory[addr + i], bytes[i]) << l;
      if (bytes.size() > 3) continue;  // a data table, not an instruction
      const OpcodeEntry& op = opcode_table[bytes[0]];
      std::string mnemonic = op.mnemonic;
      mnemonic.erase(mnemonic.find_last_not_of(' ') + 1);
      EXPECT_EQ(word, mnemonic) << l;
      EXPECT_EQ(op.length, static_cast<int>(bytes.size())) << l;
      ++instructions;
    }
    EXPECT_GE(instructions, 3);
  }
  EXPECT_GE(files, 2);
}

TEST(SimRecordTest, HexNumbersOfOneToEightDigits) {
  std::uint32_t v = 0;
  EXPECT_TRUE(parse_hex("fe7A", v));
  EXPECT_EQ(v, 0xFE7Au);
  EXPECT_TRUE(parse_hex("ffffffff", v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_FALSE(parse_hex("100000000", v));
  EXPECT_FALSE(parse_hex("", v));
  EXPECT_FALSE(parse_hex("$40", v));
  EXPECT_FALSE(parse_hex("40 ", v));
}

}  // namespace
