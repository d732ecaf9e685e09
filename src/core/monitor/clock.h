// CPU clock divider decoding: the byte in register $F036 to a frequency and its display text.
//   BASE_CLOCK_HZ                    the board's base clock
//   clock_divisor(divider)           the divisor the board applies for a divider byte
//   clock_divider_to_text(d, text)   frequency in hertz; text gets e.g. "12.5 MHz" (at most 8 characters)
//   nearest_divider(hz)              the divider byte whose frequency lies nearest to hz
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::uint32_t BASE_CLOCK_HZ = 25'000'000;
inline constexpr std::uint16_t CLOCK_DIVIDER_ADDR = 0xF036;

// Only the low 8 bits of `divider` count; byte $00 is taken as $01.
std::uint32_t clock_divisor(int divider);
std::uint32_t clock_divider_to_text(int divider, std::string& text);

// Ties go to the lower byte (the faster clock): $00 and $01 both give 12.5 MHz, and $00 is what
// the clock dialog's slider sets at its right end.
std::uint8_t nearest_divider(double hz);
