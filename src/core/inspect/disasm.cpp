/*
 * Turns bytes of the memory shadow into a text listing, one instruction a line. render_disassembly
 * walks the range; disassemble_at appends one line and returns the address after it, where the
 * next line starts. On request they also collect where each byte was printed and the address of
 * each line; either list may be null.
 */
#include "core/inspect/disasm.h"

#include "core/inspect/hex_text.h"
#include "core/inspect/opcode_table.h"

namespace {
// Longest line: "FFFF (91) LDA    [[FFFF],X]]\n" and a margin.
constexpr std::size_t LINE_RESERVE = 32;
}  // namespace

unsigned disassemble_at(const MemoryShadow& shadow, std::uint16_t at, std::string& out,
                        std::vector<ListingCell>* cells, std::size_t line, std::size_t line_start) {
  // Wider than 16 bits, so stepping past $FFFF gives 0x10000 instead of wrapping to 0; with an end
  // of $FFFF that is what stops the loop in render_disassembly.
  unsigned addr = at;
  const std::uint8_t op = shadow[addr];
  const OpcodeEntry& e = opcode_table[op];
  append_hex4(out, addr);
  out.append(" (");
  // Taken before the digits are appended, so the column is that of the first digit.
  if (cells) cells->push_back({at, line, out.size() - line_start});
  append_hex2(out, op);
  out.append(") ");
  ++addr;
  // A table length below 1 means no instruction: the byte is listed as data and the address still
  // moves on by one.
  if (e.length < 1) {
    out.append(".BYTE ");
    append_hex2(out, op);
    out.push_back('\n');
    return addr;
  }
  out.append(e.mnemonic);
  out.push_back(' ');
  out.append(e.prefix);
  for (int k = 1; k < e.length; ++k, ++addr) {
    if (addr < MEMORY_SIZE) {
      if (cells) cells->push_back({static_cast<std::uint16_t>(addr), line, out.size() - line_start});
      append_hex2(out, shadow[addr]);
    } else {
      out.append("??");
    }
  }
  out.append(e.suffix);
  out.push_back('\n');
  return addr;
}

std::string render_disassembly(const MemoryShadow& shadow, std::uint16_t start,
                               std::uint16_t end, std::vector<ListingCell>* cells,
                               std::vector<std::uint16_t>* starts) {
  std::string out;
  const unsigned last = end;
  out.reserve(((last >= start ? last - start : 0) + 1) * LINE_RESERVE);
  unsigned addr = start;
  std::size_t line = 0;
  // The test follows each line, so a range whose end lies below its start still shows one line.
  do {
    if (starts) starts->push_back(static_cast<std::uint16_t>(addr));
    // An instruction that starts within the range is listed whole, even if its operands lie past
    // the end.
    addr = disassemble_at(shadow, static_cast<std::uint16_t>(addr), out, cells, line++, out.size());
  } while (addr <= last);
  return out;
}
