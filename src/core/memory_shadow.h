// The host's copy of the board's 64 KiB address space, indexed by board address: the walker
// fills it from md answers, the hex dump and the disassembler render from it.
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::size_t MEMORY_SIZE = 0x10000;

using MemoryShadow = std::array<std::uint8_t, MEMORY_SIZE>;
