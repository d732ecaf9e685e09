/*
 * Runs find_all over a table of texts and needles and compares whole lists of matches, so order,
 * count, start and length must all agree.
 */
#include "core/text_find.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FindAll, FindsEveryMatchInCharacters) {
  struct Case {
    const char* name;
    std::string text;
    std::string needle;
    std::vector<TextMatch> matches;
  };
  // Each accented letter takes two bytes in UTF-8, so the second match there starts at byte 6 but
  // at character 4.
  const std::vector<Case> cases = {
      {"each match, in order", "CPU ok\nCPU ok\n", "ok", {{4, 2}, {11, 2}}},
      {"letters in either case", "Error error ERROR", "error", {{0, 5}, {6, 5}, {12, 5}}},
      {"needle's case does not matter", "abc", "ABC", {{0, 3}}},
      {"matches do not overlap", "aaaa", "aa", {{0, 2}, {2, 2}}},
      {"offsets count characters, not bytes", "\xc3\xa9t\xc3\xa9 \xc3\xa9t\xc3\xa9", "\xc3\xa9t", {{0, 2}, {4, 2}}},
      {"other letters match only themselves", "\xc3\x89t\xc3\xa9", "\xc3\xa9t", {}},
      {"no match", "abc", "x", {}},
      {"an empty needle finds nothing", "abc", "", {}},
      {"a needle longer than the text", "ab", "abc", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(find_all(c.text, c.needle), c.matches) << c.name;
}

}  // namespace
