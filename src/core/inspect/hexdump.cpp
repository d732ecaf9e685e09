/*
 * Renders an inclusive address range as text in one pass, one row per 16 addresses, and can report
 * in the same pass where each byte's digits stand.
 */
#include "core/inspect/hexdump.h"

#include "core/inspect/hex_text.h"

std::string render_hex_dump(const MemoryShadow& shadow, std::uint16_t start,
                            std::uint16_t end, std::vector<ListingCell>* cells) {
  std::string out;
  if (end < start) return out;
  const unsigned last = end;
  // Sized for full rows, each 73 characters plus the line feed: $4000 to $4013 gives 19 / 16 + 1 =
  // 2 rows, so 148 characters.
  out.reserve(((last - start) / 16 + 1) * (HEX_DUMP_ROW_WIDTH + 1));
  // Full-width row addresses: the row after $FFF0 would be $10000, which ends the dump.
  std::size_t line = 0;
  for (unsigned row = start; row <= last; row += 16, ++line) {
    const unsigned n = last - row + 1 < 16 ? last - row + 1 : 16;
    const std::size_t line_start = out.size();
    append_hex4(out, row);
    out.push_back(' ');
    for (unsigned i = 0; i < n; ++i) {
      out.push_back(' ');
      if (cells) cells->push_back({static_cast<std::uint16_t>(row + i), line, out.size() - line_start});
      append_hex2(out, shadow[row + i]);
      if (i == 7) out.push_back(' ');
    }
    // Keep the character column where a full row has it.
    out.append(3 * (16 - n) + (n < 8 ? 1 : 0), ' ');
    // In a row of 4 bytes the padding before this gap is 3 * 12 + 1 = 37 blanks.
    out.append("  ");
    for (unsigned i = 0; i < n; ++i) {
      const std::uint8_t b = shadow[row + i];
      out.push_back(b >= 32 && b <= 126 ? static_cast<char>(b) : '.');
      if (i == 7) out.push_back(' ');
    }
    out.push_back('\n');
  }
  return out;
}
