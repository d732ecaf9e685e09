// Where each byte of a memory listing stands in the listing's text, and what a listing shows
// marked. The hex dump and the disassembler report their cells while they render.
//   ListingCell                 one byte's two hex digits: its address, line and column
//   marked_cells(cells, addrs)  the cells whose address is one of addrs (sorted)
//   instruction_line(starts, a) the line of the instruction that starts at a, when one does
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct ListingCell {
  std::uint16_t addr = 0;
  std::size_t line = 0;    // counted from 0 in the rendered text
  std::size_t column = 0;  // of the first of the two digits
  bool operator==(const ListingCell&) const = default;
};

inline constexpr std::size_t LISTING_CELL_WIDTH = 2;

std::vector<ListingCell> marked_cells(const std::vector<ListingCell>& cells,
                                      const std::vector<std::uint16_t>& sorted_addrs);

// starts[i] is the address of the instruction on line i of a disassembly.
std::optional<std::size_t> instruction_line(const std::vector<std::uint16_t>& starts, std::uint16_t addr);
