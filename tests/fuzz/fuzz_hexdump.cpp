// The hex dump over any shadow and range. Input: a range (shadow_from_input.h), where
// the bytes begin, the bytes.
// Properties: one row per 16 addresses from start, none past $FFFF and none when end < start;
// every row has the fixed columns (73 characters for a full one, the character column always
// at 56); the hex digits and characters read back to the shadow's bytes; only printable ASCII;
// the cells name each address of the range once, in order, where its two digits stand.
#include "core/inspect/hexdump.h"

#include <vector>

#include "core/monitor/channel.h"
#include "fuzz_check.h"
#include "shadow_from_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [range, shadow] = shadow_case(data, size);
  const auto [start, end] = range;

  const std::string dump = render_hex_dump(shadow, start, end);
  std::vector<ListingCell> cells;
  FUZZ_CHECK(render_hex_dump(shadow, start, end, &cells) == dump, "the cells change nothing of the text");
  if (end < start) {
    FUZZ_CHECK(dump.empty() && cells.empty(), "no rows when end < start");
    return 0;
  }
  FUZZ_CHECK(cells.size() == static_cast<std::size_t>(end - start) + 1, "a cell per address");
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const ListingCell& c = cells[k];
    FUZZ_CHECK(c.addr == start + k && c.line == k / 16, "the cells in order, sixteen a row");
    const std::size_t at = c.line * (HEX_DUMP_ROW_WIDTH + 1) + c.column;
    FUZZ_CHECK(at + 2 <= dump.size() && static_cast<std::uint8_t>(hex_to_int(dump.substr(at, 2))) == shadow[c.addr],
               "a cell's two digits are its byte");
  }
  const unsigned rows = (end - start) / 16u + 1;
  unsigned row = 0;
  for (std::size_t from = 0; from < dump.size(); ++row) {
    const std::size_t lf = dump.find('\n', from);
    FUZZ_CHECK(lf != std::string::npos, "every row ends with a line feed");
    const std::string_view line = std::string_view(dump).substr(from, lf - from);
    from = lf + 1;
    FUZZ_CHECK(row < rows, "no more rows than the range needs");
    const unsigned addr = start + 16u * row;
    const unsigned n = std::min(16u, end - addr + 1);
    FUZZ_CHECK(line.size() == HEX_DUMP_ROW_WIDTH - (16 - n) - (n < 8 ? 1 : 0), "a row's width");
    FUZZ_CHECK(static_cast<unsigned>(hex_to_int(line.substr(0, 4))) == addr && line[4] == ' ',
               "a row starts with its address");
    for (unsigned i = 0; i < n; ++i) {
      const std::size_t col = 6 + 3 * i + (i >= 8 ? 1 : 0);
      FUZZ_CHECK(line[col - 1] == ' ', "a blank before each byte");
      FUZZ_CHECK(static_cast<std::uint8_t>(hex_to_int(line.substr(col, 2))) == shadow[addr + i] &&
                     is_hex_digit(line[col]) && is_hex_digit(line[col + 1]),
                 "a byte's two hex digits");
      const char c = line[56 + i + (i >= 8 ? 1 : 0)];
      const std::uint8_t b = shadow[addr + i];
      FUZZ_CHECK(c == (b >= 32 && b <= 126 ? static_cast<char>(b) : '.'), "a byte's character");
    }
    for (char c : line) FUZZ_CHECK(c >= 32 && c <= 126, "only printable ASCII");
  }
  FUZZ_CHECK(row == rows, "one row per 16 addresses");
  return 0;
}
