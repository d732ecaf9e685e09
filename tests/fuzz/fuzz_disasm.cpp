// The disassembly over any shadow and range. Input: a range (shadow_from_input.h), where
// the bytes begin, the bytes.
// Properties: the first line is at start, each next line at the address after the instruction
// before, at least one line and none that starts past end (except the first); every line shows
// its opcode and operands as in the shadow ("??" past $FFFF) in the table's form; the cells name
// the opcode and every operand inside memory where its two digits stand, and the starts each
// line's address.
#include "core/inspect/disasm.h"

#include <string_view>
#include <vector>

#include "core/inspect/opcode_table.h"
#include "core/monitor/channel.h"
#include "fuzz_check.h"
#include "shadow_from_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [range, shadow] = shadow_case(data, size);
  const auto [start, end] = range;

  const std::string listing = render_disassembly(shadow, start, end);
  std::vector<ListingCell> cells;
  std::vector<std::uint16_t> starts;
  FUZZ_CHECK(render_disassembly(shadow, start, end, &cells, &starts) == listing,
             "the cells change nothing of the text");
  std::vector<std::string_view> lines_of;
  for (std::size_t from = 0, lf; (lf = listing.find('\n', from)) != std::string::npos; from = lf + 1)
    lines_of.push_back(std::string_view(listing).substr(from, lf - from));
  FUZZ_CHECK(starts.size() == lines_of.size(), "a start per line");
  for (std::size_t i = 0; i < starts.size(); ++i)
    FUZZ_CHECK(static_cast<unsigned>(hex_to_int(lines_of[i].substr(0, 4))) == starts[i], "a line's start is its address");
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const ListingCell& c = cells[k];
    FUZZ_CHECK(c.line < lines_of.size() && c.column + 2 <= lines_of[c.line].size(), "a cell lies in its line");
    FUZZ_CHECK(static_cast<std::uint8_t>(hex_to_int(lines_of[c.line].substr(c.column, 2))) == shadow[c.addr],
               "a cell's two digits are its byte");
    FUZZ_CHECK(k == 0 || c.addr == cells[k - 1].addr + 1, "the cells run through memory in order");
  }
  unsigned addr = start;
  std::size_t lines = 0;
  for (std::size_t from = 0; from < listing.size(); ++lines) {
    const std::size_t lf = listing.find('\n', from);
    FUZZ_CHECK(lf != std::string::npos, "every line ends with a line feed");
    const std::string_view line = std::string_view(listing).substr(from, lf - from);
    from = lf + 1;
    FUZZ_CHECK(lines == 0 || addr <= end, "no line starts past end");
    FUZZ_CHECK(addr < MEMORY_SIZE, "no line starts past $FFFF");
    const std::uint8_t op = shadow[addr];
    const OpcodeEntry& e = opcode_table[op];

    std::string expect;
    const unsigned next = disassemble_at(shadow, static_cast<std::uint16_t>(addr), expect);
    FUZZ_CHECK(expect == std::string(line) + "\n", "the listing is the instructions one by one");
    FUZZ_CHECK(next == addr + static_cast<unsigned>(instruction_length(op)), "next is after the instruction");
    FUZZ_CHECK(static_cast<unsigned>(hex_to_int(line.substr(0, 4))) == addr, "a line starts with its address");
    FUZZ_CHECK(line.substr(4, 2) == " (" && static_cast<std::uint8_t>(hex_to_int(line.substr(6, 2))) == op &&
                   line.substr(8, 2) == ") ",
               "the opcode in brackets");
    const std::string_view rest = line.substr(10);
    if (e.length < 1) {
      FUZZ_CHECK(rest.substr(0, 6) == ".BYTE " && static_cast<std::uint8_t>(hex_to_int(rest.substr(6))) == op &&
                     rest.size() == 8,
                 "an undefined opcode is a .BYTE");
    } else {
      const std::string head = std::string(e.mnemonic) + " " + e.prefix;
      FUZZ_CHECK(rest.substr(0, head.size()) == head, "mnemonic and prefix");
      std::string_view operands = rest.substr(head.size());
      for (int k = 1; k < e.length; ++k) {
        const unsigned a = addr + static_cast<unsigned>(k);
        const std::string_view two = operands.substr(0, 2);
        FUZZ_CHECK(two.size() == 2, "two digits per operand byte");
        if (a < MEMORY_SIZE)
          FUZZ_CHECK(is_hex_digit(two[0]) && static_cast<std::uint8_t>(hex_to_int(two)) == shadow[a],
                     "an operand byte as in memory");
        else
          FUZZ_CHECK(two == "??", "an operand past $FFFF is unknown");
        operands.remove_prefix(2);
      }
      FUZZ_CHECK(operands == e.suffix, "the suffix ends the line");
    }
    for (char c : line) FUZZ_CHECK(c >= 32 && c <= 126, "only printable ASCII");
    addr = next;
  }
  FUZZ_CHECK(lines >= 1, "at least one line");
  FUZZ_CHECK(addr > end, "the listing runs to the end of the range");
  return 0;
}
