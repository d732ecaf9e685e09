// Writing board memory with the monitor's mw.
//   mw_line(value, addr, count)   "mw VV ADDR COUNT\n": the value as two hex digits, address and
//                                 count in lower-case hex without leading zeros
//   write_memory(addr, bytes)     one mw a byte, each waited for up to its prompt; how many the
//                                 board answered (it stops at the first that got no prompt)
#pragma once

#include <cstdint>
#include <span>
#include <string>

std::string mw_line(std::uint8_t value, std::uint16_t addr, unsigned count);

// Online only; the caller has applied the connect rule and checked that addr + size stays
// within the address space.
std::size_t write_memory(std::uint16_t addr, std::span<const std::uint8_t> bytes);
