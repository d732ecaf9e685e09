// What trelliq-ctl expect keeps while it waits: the line it prints, and a bound on everything else.
#include "cli/expect_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::size_t KEPT = ExpectScan::LINE_KEPT;

struct Case {
  const char* name;
  std::string text;
  std::vector<std::string> pieces;  // as the reads brought them
  bool found;
  bool complete;
  std::string line;
};

const std::string LONG_X(3 * KEPT + 5, 'x');

const Case CASES[] = {
    {"split across two reads",
     "Hello",
     {"boot...\r\nHel", "lo world\r\n", "next\r\n"},
     true,
     true,
     "Hello world\r\n"},
    {"line end in a later read",
     "PASS",
     {"tests: PA", "SS 3/3", " (1 s)", "\r", "\nmore"},
     true,
     true,
     "tests: PASS 3/3 (1 s)\r\n"},
    {"one byte a read", "ok", {"x", "\n", "o", "k", "!", "\n"}, true, true, "ok!\n"},
    {"the prompt has no line end", "# ", {"reset\r\n", "# "}, true, false, "# "},
    {"TEXT that ends the line itself", "Done\r\n", {"Done\r\nDone\r\n"}, true, true, "Done\r\n"},
    {"TEXT across a line end", "\r\nEND", {"last\r\nEND of it\n"}, true, true, "last\r\nEND of it\n"},
    {"not there: the last line", "PASS", {"FAIL\r\n", "FAIL\r\n"}, false, false, "FAIL\r\n"},
    {"not there: the line begun", "PASS", {"FAIL\r\nsta", "rting"}, false, false, "starting"},
    {"nothing came", "PASS", {}, false, false, ""},
    // A line longer than the cap keeps its last LINE_KEPT bytes before TEXT, and a TEXT split
    // exactly where a piece ends is still found.
    {"split at the cap", "PASS", {LONG_X + "PA", "SS\n"}, true, true, std::string(KEPT, 'x') + "PASS\n"},
    {"after TEXT at most the cap", "PASS", {"PASS" + LONG_X}, true, true, "PASS" + std::string(KEPT, 'x')},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ExpectScanCase : public ::testing::TestWithParam<Case> {};

TEST_P(ExpectScanCase, KeepsTheLineItPrints) {
  const Case& c = GetParam();
  ExpectScan scan(c.text);
  for (const std::string& piece : c.pieces) scan.feed(piece);
  EXPECT_EQ(scan.found(), c.found);
  EXPECT_EQ(scan.line_complete(), c.complete);
  EXPECT_EQ(scan.line(), c.line);
}

INSTANTIATE_TEST_SUITE_P(Table, ExpectScanCase, ::testing::ValuesIn(CASES), [](const auto& info) {
  std::string name;
  for (char ch : std::string(info.param.name))
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

// However the board's text comes (a byte a read, a page, a megabyte at once), the scan holds no
// more than its bound, and TEXT at the very end of a long flood is found.
TEST(ExpectScan, HoldsNoMoreThanItsBoundAgainstAFlood) {
  const std::string text = "tests: PASS";
  const std::size_t bound = 3 * KEPT + text.size();
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, KEPT - 1, KEPT, KEPT + 1, std::size_t{1} << 20}) {
    SCOPED_TRACE(piece);
    ExpectScan scan(text);
    std::size_t most = 0;
    std::string flood;
    for (int i = 0; flood.size() < (std::size_t{4} << 20); ++i)
      flood += (i % 9 == 0) ? "\r\n" : "noise tests: PAS ";
    flood += "\r\ntests: PASS 3/3\r\n";
    for (std::size_t at = 0; at < flood.size() && !scan.line_complete(); at += piece) {
      scan.feed(std::string_view(flood).substr(at, piece));
      most = std::max(most, scan.kept());
    }
    EXPECT_LE(most, bound);
    EXPECT_TRUE(scan.line_complete());
    EXPECT_EQ(scan.line(), "tests: PASS 3/3\r\n");
  }
}

// A line that never holds TEXT is printed as its last part, never more than the bound allows.
TEST(ExpectScan, ALongLineWithoutTheTextLeavesItsTail) {
  ExpectScan scan("PASS");
  for (int i = 0; i < 10; ++i) scan.feed(LONG_X);
  EXPECT_FALSE(scan.found());
  const std::string line = scan.line();
  EXPECT_GE(line.size(), KEPT);
  EXPECT_LE(line.size(), 2 * KEPT + 3);
  EXPECT_EQ(line.find_first_not_of('x'), std::string::npos);
}

}  // namespace
