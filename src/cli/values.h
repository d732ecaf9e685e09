// The values a user types for trelliq-ctl, checked before anything is sent.
//   parse_address(text)        $4000, 0x4000 or 4000: one to four hex digits
//   parse_byte(text)           $a5, 0xA5 or a5: one or two hex digits
//   hex_digits(text)           the text without its "$" or "0x" prefix
//   parse_clock_setting(text)  a divider byte (hex, as above) or a frequency with its unit
//                              ("6.25MHz", "48.8 kHz", "381Hz"), which takes the nearest divider
// Each returns none (or the reason) for a text that is not such a value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

std::string_view hex_digits(std::string_view text);
std::optional<std::uint16_t> parse_address(std::string_view text);
std::optional<std::uint8_t> parse_byte(std::string_view text);

struct ClockSetting {
  std::uint8_t divider = 0;
  std::optional<double> asked_hz;  // set when a frequency was typed
};
// The divider, or why the text is neither a divider byte nor a frequency the board can run at.
std::variant<ClockSetting, std::string> parse_clock_setting(std::string_view text);
