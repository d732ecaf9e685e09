/*
 * Turns typed text into values for the board, or refuses it. Addresses and bytes share one path:
 * strip the prefix, check the digits and their count, then convert. A clock setting is tried
 * against the frequency units first and read as a divider byte only when no unit fits, so a bad
 * number with a unit is refused at once.
 */
#include "cli/values.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/monitor/clock.h"

namespace {

bool all_hex(std::string_view text) {
  // Without this a bare "$" or "0x" would pass and be read as 0.
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The digit limit also bounds the value, so callers can narrow it without loss: 4 digits reach
// 0xFFFF at most, 2 digits 0xFF. Leading zeros count, so "$0a5" is no byte.
std::optional<unsigned> parse_hex_value(std::string_view text, std::size_t max_digits) {
  const std::string_view digits = hex_digits(text);
  if (!all_hex(digits) || digits.size() > max_digits) return std::nullopt;
  unsigned value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  return value;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i])))
      return false;
  return true;
}

struct Unit {
  std::string_view name;
  double scale;
};
// Longest first: "kHz" also ends in "Hz".
constexpr Unit UNITS[] = {{"MHz", 1e6}, {"kHz", 1e3}, {"Hz", 1}};

}  // namespace

std::string_view hex_digits(std::string_view text) {
  if (text.starts_with("$")) return text.substr(1);
  if (text.starts_with("0x") || text.starts_with("0X")) return text.substr(2);
  return text;
}

std::optional<std::uint16_t> parse_address(std::string_view text) {
  auto v = parse_hex_value(text, 4);
  if (!v) return std::nullopt;
  return static_cast<std::uint16_t>(*v);
}

std::optional<std::uint8_t> parse_byte(std::string_view text) {
  auto v = parse_hex_value(text, 2);
  if (!v) return std::nullopt;
  return static_cast<std::uint8_t>(*v);
}

std::variant<ClockSetting, std::string> parse_clock_setting(std::string_view text) {
  for (const Unit& unit : UNITS) {
    if (!ends_with_ignoring_case(text, unit.name)) continue;
    std::string number(text.substr(0, text.size() - unit.name.size()));
    while (!number.empty() && number.back() == ' ') number.pop_back();
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so "6.25x" leaves end on the "x" and is
    // refused below. It also accepts "inf" and "nan", hence the isfinite test. For an empty number
    // end stays null, which is why emptiness is tested first.
    const double value = number.empty() ? 0 : std::strtod(number.c_str(), &end);
    if (number.empty() || *end != '\0' || !std::isfinite(value) || value <= 0)
      return "\"" + std::string(text) + "\" is not a frequency (a number and Hz, kHz or MHz)";
    const double hz = value * unit.scale;
    // The board's range: 12.5 MHz down to just under 3 Hz; beyond it "nearest" would be a guess.
    const double fastest = static_cast<double>(BASE_CLOCK_HZ) / clock_divisor(0x00);
    const double slowest = static_cast<double>(BASE_CLOCK_HZ) / clock_divisor(0xFF);
    // The 0.1 % of slack keeps a slightly rounded figure from being refused: with 12.5 MHz as the
    // fastest, 12.51 MHz passes and 12.52 MHz does not.
    if (hz > fastest * 1.001 || hz < slowest * 0.999) {
      return "\"" + std::string(text) +
             "\" is outside the board's range: its clock runs from 2.98 Hz to 12.5 MHz";
    }
    return ClockSetting{nearest_divider(hz), hz};
  }
  // No unit matched. asked_hz stays empty here, which tells a typed divider from a frequency.
  if (auto d = parse_byte(text)) return ClockSetting{*d, std::nullopt};
  return "\"" + std::string(text) +
         "\" is neither a divider byte (00 to ff) nor a frequency (such as 6.25MHz)";
}
