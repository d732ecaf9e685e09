/*
 * Feeds a table of byte strings to to_view_text and compares each whole result, naming the row
 * that fails.
 */
#include "core/view_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(ViewText, BytesBecomeValidText) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // A byte outside a valid sequence is taken as its own code point: 0xB0 becomes C2 B0, and the
  // refused surrogate ED A0 80 becomes three two-byte characters.
  const Case cases[] = {
      {"ASCII and format characters unchanged", "# md 4000 %d %s\r\n", "# md 4000 %d %s\r\n"},
      {"valid UTF-8 kept", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"stray high byte as Latin-1",
       "a\xB0"
       "b",
       "a\xC2\xB0"
       "b"},
      {"0xFF as Latin-1", "\xFF", "\xC3\xBF"},
      {"truncated sequence at the end", "x\xC3", "x\xC3\x83"},
      {"overlong form refused", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"surrogate refused", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"NUL shown as replacement", std::string("a\0b", 3),
       "a\xEF\xBF\xBD"
       "b"},
      {"control bytes kept", "\b\x07\x1B", "\b\x07\x1B"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(to_view_text(c.in), c.out) << c.what;
}
