#include "core/inspect/listing_cells.h"

#include <algorithm>

std::vector<ListingCell> marked_cells(const std::vector<ListingCell>& cells,
                                      const std::vector<std::uint16_t>& sorted_addrs) {
  std::vector<ListingCell> out;
  if (sorted_addrs.empty()) return out;
  for (const ListingCell& c : cells)
    if (std::binary_search(sorted_addrs.begin(), sorted_addrs.end(), c.addr)) out.push_back(c);
  return out;
}

std::optional<std::size_t> instruction_line(const std::vector<std::uint16_t>& starts, std::uint16_t addr) {
  // A listing never wraps past $FFFF, so its starts rise: the first match is the only one.
  auto it = std::find(starts.begin(), starts.end(), addr);
  if (it == starts.end()) return std::nullopt;
  return static_cast<std::size_t>(it - starts.begin());
}
