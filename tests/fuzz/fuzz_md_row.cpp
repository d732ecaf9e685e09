// md range rows. Input: the row's first address (2 bytes), the range's end (2 bytes), a line.
// Properties: a row writes only inside its range (next .. end, within next's 16-address block)
// and stores what parse_md_row reads; rows as the board writes them, for memory taken from the
// input, read back to exactly that memory.
#include <memory>

#include "board_machine.h"
#include "core/monitor/answers.h"
#include "fuzz_check.h"
#include "monitor_text.h"

namespace {

// Multiplying by the odd number 131 gives any 256 consecutive addresses 256 different bytes (0
// gives 7, 1 gives 138), so data written to a wrong address nearly always shows.
std::uint8_t background(std::size_t addr) { return static_cast<std::uint8_t>(addr * 131 + 7); }

void row_stays_in_its_range(std::uint16_t next, std::uint16_t end, std::string_view line) {
  static MemoryShadow before = [] {
    MemoryShadow s;
    for (std::size_t a = 0; a < s.size(); ++a) s[a] = background(a);
    return s;
  }();
  static MemoryShadow shadow;
  shadow = before;

  // From $1235 the row must hold 11 bytes, up to $123F.
  const int n = md_row_byte_count(next);
  FUZZ_CHECK(n >= 1 && n <= 16 && (next + n) % 16 == 0, "a row runs to the end of its block");
  const int stored = store_md_row(line, next, end, shadow);
  // The sum is done in int, so an end of $FFFF does not wrap. With next $1235 and end $1238, room
  // is min(11, 4) = 4; an end before next leaves no room.
  const int room = end < next ? 0 : std::min<int>(n, end - next + 1);
  FUZZ_CHECK(stored >= 0 && stored <= room, "no more bytes than the range holds");

  const std::vector<std::uint8_t> parsed = parse_md_row(line, n);
  FUZZ_CHECK(parsed.size() <= static_cast<std::size_t>(n), "a row holds at most n bytes");
  FUZZ_CHECK(stored == std::min<int>(room, static_cast<int>(parsed.size())),
             "stored is what the line holds, cut at the end");
  for (int i = 0; i < stored; ++i) {
    FUZZ_CHECK(shadow[next + i] == parsed[i], "a stored byte is the parsed byte");
    // Putting the pattern back after each checked byte means the comparison below fails only on
    // writes outside the stored bytes.
    shadow[next + i] = background(next + i);
  }
  FUZZ_CHECK(shadow == before, "nothing outside the stored bytes changes");
}

void board_rows_read_back(std::uint16_t start, std::uint16_t count, std::string_view bytes) {
  static auto machine = std::make_unique<Machine>();
  static MemoryShadow shadow;
  // One to 300 bytes, cut at $FFFF. The 32-bit type lets the loops up to last end when last is
  // $FFFF.
  const std::uint32_t last = std::min<std::uint32_t>(0xFFFF, start + (count % 300u));
  for (std::uint32_t a = start; a <= last; ++a)
    machine->mem[a] = bytes.empty() ? 0 : static_cast<std::uint8_t>(bytes[(a - start) % bytes.size()]);
  const std::string rows = md_rows(*machine, start, last - start + 1);

  // Clears what an earlier input left, so a byte that was not stored cannot pass as read back.
  shadow.fill(0);
  std::uint32_t next = start;
  std::size_t from = 0;
  // Once $FFFF is stored, next is $10000; stopping here keeps the cast below from turning it into
  // 0.
  while (from < rows.size() && next <= last) {
    const std::size_t lf = rows.find('\n', from);
    const std::string_view line = std::string_view(rows).substr(from, lf - from + 1);
    next += static_cast<std::uint32_t>(store_md_row(line, static_cast<std::uint16_t>(next),
                                                    static_cast<std::uint16_t>(last), shadow));
    from = lf + 1;
  }
  FUZZ_CHECK(next == last + 1, "the board's rows fill the whole range");
  for (std::uint32_t a = start; a <= last; ++a)
    FUZZ_CHECK(shadow[a] == machine->mem[a], "a byte reads back as the board wrote it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint16_t next = in.u16();
  const std::uint16_t end = in.u16();
  const std::string_view line = in.rest();
  row_stays_in_its_range(next, end, line);
  // The same input serves again: end is now a count, and the line's bytes fill the memory.
  board_rows_read_back(next, end, line);
  return 0;
}
