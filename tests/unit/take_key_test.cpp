/*
 * Runs take_key() over a table of text lengths, last characters and take-back counts, and checks
 * the key, the delete-last flag and the next count. Each row is a single call that depends on no
 * other row.
 */
#include "core/take_key.h"

#include <gtest/gtest.h>

TEST(TakeKey, Cases) {
  struct Case {
    const char* what;
    int len;
    std::uint32_t last;
    // Weighed against len: a count of 5 with a length of 4 means text was deleted and gives key 8,
    // a backspace, while 2 against 3 gives the last character.
    int take_back;
    std::uint8_t key;
    bool delete_last;
    int next_take_back;
  };
  const Case cases[] = {
      {"typed a", 3, 'a', 2, 'a', true, 3},
      {"first key of a new view", 26, 'q', 0, 'q', true, 26},
      {"same length again: a key replaced the taken-back one", 3, 'b', 3, 'b', true, 3},
      {"shorter: the user deleted text", 4, 'x', 5, 8, false, 4},
      {"deleted down to empty", 0, 0, 1, 8, false, 0},
      {"empty view, nothing to take", 0, 0, 0, 0, false, 0},
      {"line feed", 10, '\n', 9, 10, true, 10},
      {"above Latin-1: low 8 bits", 5, 0x0141, 4, 0x41, true, 5},
      {"Latin-1 kept whole", 5, 0xE9, 4, 0xE9, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TakenKey t = take_key(c.len, c.last, c.take_back);
    EXPECT_EQ(t.key, c.key);
    EXPECT_EQ(t.delete_last, c.delete_last);
    EXPECT_EQ(t.take_back, c.next_take_back);
  }
}
