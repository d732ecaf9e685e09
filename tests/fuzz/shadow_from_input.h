// A whole 64 KiB shadow from a fuzz input: the input's bytes repeated through memory, starting at
// an offset into them that the input chooses, so short inputs still reach every address.
#pragma once

#include <algorithm>
#include <cstring>

#include "core/memory_shadow.h"
#include "fuzz_check.h"

inline void fill_shadow(MemoryShadow& shadow, std::uint16_t at, std::string_view bytes) {
  if (bytes.empty()) {
    shadow.fill(0);
    return;
  }
  // shadow[a] = bytes[(a + at) mod n]: one period by hand, then copies that double it.
  const std::size_t n = std::min(bytes.size(), shadow.size());
  for (std::size_t a = 0; a < n; ++a)
    shadow[a] = static_cast<std::uint8_t>(bytes[(a + at) % bytes.size()]);
  for (std::size_t done = n; done < shadow.size(); done *= 2)
    std::memcpy(shadow.data() + done, shadow.data(), std::min(done, shadow.size() - done));
}

struct Range {
  std::uint16_t start;
  std::uint16_t end;
};

// Start and end from the input. A first byte of 0 takes the end as it stands (any range, the
// whole memory and end < start included); any other keeps the range under 1 KiB, so the
// fuzzer spends its time on many ranges rather than on rendering 64 KiB at a time.
inline Range range_from_input(FuzzInput& in) {
  const std::uint8_t how = in.u8();
  const std::uint16_t start = in.u16();
  const std::uint16_t end = in.u16();
  if (how == 0) return {start, end};
  return {start, static_cast<std::uint16_t>(std::min<unsigned>(0xFFFF, start + end % 1024u))};
}

// A renderer's whole input: the range, then the offset into the bytes, then the bytes.
struct ShadowCase {
  Range range;
  const MemoryShadow& shadow;
};

inline ShadowCase shadow_case(const std::uint8_t* data, std::size_t size) {
  static MemoryShadow shadow;
  FuzzInput in(data, size);
  const Range range = range_from_input(in);
  const std::uint16_t at = in.u16();
  fill_shadow(shadow, at, in.rest());
  return {range, shadow};
}
