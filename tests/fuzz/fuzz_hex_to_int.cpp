// hex_to_int. Properties: the value is that of the leading hex digits (the first other
// character ends the number) built in 32 bits; up to eight digits it is what strtoul reads from
// the same digits; appending after a non-digit changes nothing.
#include <cstdlib>

#include "core/monitor/channel.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::string_view text = in.rest();
  std::size_t digits = 0;
  while (digits < text.size() && is_hex_digit(text[digits])) ++digits;

  const std::int32_t value = hex_to_int(text);
  FUZZ_CHECK(value == hex_to_int(text.substr(0, digits)), "only the leading digits count");
  if (digits == 0) FUZZ_CHECK(value == 0, "no digit gives 0");
  // The last eight digits are the 32 bits: more wrap.
  const std::size_t from = digits > 8 ? digits - 8 : 0;
  if (digits > 0) {
    const std::string low(text.substr(from, digits - from));
    const unsigned long expect = std::strtoul(low.c_str(), nullptr, 16);
    FUZZ_CHECK(static_cast<std::uint32_t>(value) == expect, "the value of the last eight digits");
  }
  if (digits < text.size()) {
    std::string longer(text);
    longer += "1f";
    FUZZ_CHECK(hex_to_int(longer) == value, "text after a non-digit does not count");
  }
  return 0;
}
