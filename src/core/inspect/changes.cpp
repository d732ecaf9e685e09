/*
 * Compares an earlier state with a later one, window values by field and memory by address, and
 * returns the differences in rising order.
 */
#include "core/inspect/changes.h"

#include <algorithm>

std::set<Field> changed_fields(const FieldValues& before, const FieldValues& after) {
  std::set<Field> out;
  for (const auto& [field, value] : after) {
    auto it = before.find(field);
    if (it != before.end() && it->second != value) out.insert(field);
  }
  return out;
}

std::vector<std::uint16_t> changed_addresses(const FetchedBytes& before, const FetchedBytes& after) {
  std::vector<std::uint16_t> out;
  // The overlap of the two ranges, as full-width addresses (a range may end at $FFFF).
  const std::uint32_t from = std::max<std::uint32_t>(before.start, after.start);
  // This end is exclusive. 16 bytes from $4000 and 16 from $4008 give from 0x4008 and to 0x4010,
  // so $4008 to $400F are compared; without an overlap the loop does not run.
  const std::uint32_t to =
      std::min<std::uint32_t>(before.start + before.bytes.size(), after.start + after.bytes.size());
  for (std::uint32_t a = from; a < to; ++a)
    if (before.bytes[a - before.start] != after.bytes[a - after.start]) out.push_back(static_cast<std::uint16_t>(a));
  return out;
}
