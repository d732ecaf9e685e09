#include "core/monitor/clock.h"

#include <array>
#include <cstdio>

namespace {

// Indexed by the high nibble; the low nibble steps by the multiplier from the offset.
// The offsets are the board's and follow no progression.
struct DivisorRange {
  std::uint32_t multiplier;
  std::uint32_t offset;
};

constexpr std::array<DivisorRange, 16> divisor_table{{
    {2, 0},
    {2, 32},
    {2, 64},
    {2, 128},
    {2, 512},
    {4, 1'024},
    {4, 4'096},
    {4, 8'192},
    {8, 16'384},
    {8, 65'536},
    {8, 131'072},
    {16, 262'144},
    {16, 1'048'576},
    {16, 2'097'152},
    {32, 4'194'304},
    {32, 8'388'608},
}};

// The board's texts are the printed digits of a single-precision quotient: 6085 Hz reads
// "6.09 kHz" because 6.085f lies just above 6.085. Integer hertz below 2^24 are exact floats,
// so the float division is the correctly rounded quotient.
std::string format_scaled(std::uint32_t f, float scale, const char* fmt, const char* unit) {
  const float q = static_cast<float>(f) / scale;
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, static_cast<double>(q), unit);
  return buf;
}

}  // namespace

std::uint32_t clock_divisor(int divider) {
  unsigned d = static_cast<unsigned>(divider) & 0xFFu;
  if (d == 0) d = 1;  // $00 would give divisor 0
  const DivisorRange& r = divisor_table[d >> 4];
  return r.multiplier * (d & 0x0Fu) + r.offset;
}

std::uint32_t clock_divider_to_text(int divider, std::string& text) {
  const std::uint32_t f = BASE_CLOCK_HZ / clock_divisor(divider);
  char buf[32];
  if (f < 1'000) {
    std::snprintf(buf, sizeof buf, "%u %s", f, "Hz");
    text = buf;
  } else if (f < 10'000) {
    text = format_scaled(f, 1'000.0f, "%1.2f %s", "kHz");
  } else if (f < 100'000) {
    text = format_scaled(f, 1'000.0f, "%2.1f %s", "kHz");
  } else if (f < 1'000'000) {
    std::snprintf(buf, sizeof buf, "%u %s", f / 1'000, "kHz");  // truncates: 961538 Hz is 961 kHz
    text = buf;
  } else if (f < 10'000'000) {
    text = format_scaled(f, 1'000'000.0f, "%1.2f %s", "MHz");
  } else {
    text = format_scaled(f, 1'000'000.0f, "%2.1f %s", "MHz");
  }
  return f;
}

std::uint8_t nearest_divider(double hz) {
  std::uint8_t best = 0;
  double best_error = -1;
  for (int d = 0; d <= 0xFF; ++d) {
    const double f = static_cast<double>(BASE_CLOCK_HZ) / clock_divisor(d);
    const double error = f > hz ? f - hz : hz - f;
    if (best_error < 0 || error < best_error) {
      best = static_cast<std::uint8_t>(d);
      best_error = error;
    }
  }
  return best;
}
