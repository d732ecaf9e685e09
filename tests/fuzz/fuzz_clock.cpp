// The clock text of a divider, and the clock dialog's slider over it. Input: a divider (4 bytes)
// and a slider value (8 bytes, a double).
// Properties: only the low byte counts; the text is at most 8 characters, a number, one space
// and a unit, and the number in that unit is the frequency (to the printed digits); the
// frequency is the base clock over the divisor and never rises with the byte; slider and
// divider map back and forth; the readout is the text split at its space.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/inspect/cpu_clock.h"
#include "core/monitor/clock.h"
#include "fuzz_check.h"

namespace {

void text_is_the_frequency(int divider) {
  std::string text;
  const std::uint32_t f = clock_divider_to_text(divider, text);
  std::string low_text;
  FUZZ_CHECK(clock_divider_to_text(divider & 0xFF, low_text) == f && low_text == text, "only the low byte counts");
  FUZZ_CHECK(f == BASE_CLOCK_HZ / clock_divisor(divider), "base clock over the divisor");
  FUZZ_CHECK(text.size() <= 8, "at most 8 characters");
  const std::size_t sp = text.find(' ');
  FUZZ_CHECK(sp != std::string::npos && text.find(' ', sp + 1) == std::string::npos, "exactly one space");
  const std::string unit = text.substr(sp + 1);
  const double scale = unit == "Hz" ? 1 : unit == "kHz" ? 1e3 : unit == "MHz" ? 1e6 : 0;
  FUZZ_CHECK(scale > 0, "the unit is Hz, kHz or MHz");
  char* stop = nullptr;
  const std::string number = text.substr(0, sp);
  const double value = std::strtod(number.c_str(), &stop) * scale;
  FUZZ_CHECK(stop == number.c_str() + number.size(), "the number is a number");
  // Three printed digits: within half a unit of the last digit, or truncated (whole kHz).
  FUZZ_CHECK(std::fabs(value - f) <= 0.006 * f || (value <= f && f - value < scale), "the number is f");
  FUZZ_CHECK(value >= 1 && value < 1000 * scale, "the unit fits the number");

  const int byte = divider & 0xFF;
  if (byte < 0xFF) {
    std::string next;
    FUZZ_CHECK(clock_divider_to_text(byte + 1, next) <= f, "a larger byte never gives a faster clock");
  }
}

void slider_maps_back(double value) {
  if (!std::isfinite(value) || std::fabs(value) > 1e9) return;
  const std::uint8_t divider = slider_to_divider(value);
  FUZZ_CHECK(slider_to_divider(divider_to_slider(divider)) == divider, "divider to slider and back");
  const ClockReadout r = clock_readout(value);
  std::string text;
  const std::uint32_t f = clock_divider_to_text(divider, text);
  FUZZ_CHECK(r.freq == f && r.number + " " + r.unit == text, "the readout is the text split at its space");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  text_is_the_frequency(static_cast<int>(in.u32()));
  std::uint64_t bits = static_cast<std::uint64_t>(in.u32()) << 32 | in.u32();
  double value;
  std::memcpy(&value, &bits, sizeof value);
  slider_maps_back(value);
  slider_maps_back(static_cast<double>(static_cast<std::int16_t>(bits & 0xFFFF)) / 7.0);
  return 0;
}
