// The ROM monitor's answers, read from their lines: where each value stands and how it is taken.
// Lines are passed as the line reader returns them (with or without their line end).
//   md_row_byte_count(addr)              bytes of the md row that begins at addr (to the end of its block)
//   md_row_column(k, n)                  column of byte k in an md row of n bytes
//   parse_md_row(line, n)                the byte values of an md row of n bytes
//   store_md_row(line, next, end, mem)   stores an md row into the shadow for next..end; how many
//   md_byte_value(line)                  one-byte md: the value from column 6 on
//   md_byte_two_digits(line)             one-byte md: the value of columns 6 and 7 only
//   register_text(line)                  rdump: the shown text, from the first "$"
//   register_value(line)                 rdump: the hex value after the first "$"
//   sr_flag_texts(sr)                    rdump: "1"/"0" for the flags I O N Z C
//   info_version_text(line)              info: "c.c" from the two characters after the first "$"
//   info_monitor_version(line)           info: the three characters after the first "V"
//   info_clock_divider(line)             info: the divider byte after the last "$"
//   info_field_text(rule, line)          info: a data line's field text by its row's rule
//   md_byte_readable(line)               one-byte md: columns 6 and 7 hold two hex digits
//   md_row_readable(line, next, end)     md range: every byte the row stores stands as two hex digits
//   register_readable(line)              rdump: hex digits, and nothing else, from the "$" to the line end
//   info_field_readable(rule, line)      info: the characters its field is read from are the monitor's
// The readers above take whatever stands where a value belongs (hex_to_int stops at the first
// other character); the *_readable checks tell a value the board sent from line noise.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/memory_shadow.h"

// Lines before the values: md range and one-byte md (line-feed form) skip 4, the value is on
// the fifth; one-byte md sent with "\r\n" skips 3, the value is on the fourth; info skips 3.
inline constexpr int MD_SKIP_LINES = 4;
inline constexpr int MD_CR_SKIP_LINES = 3;
inline constexpr int INFO_SKIP_LINES = 3;
inline constexpr int INFO_DATA_LINES = 5;
// Register lines of a dump, in this order, after the line holding "register dump".
inline constexpr int RDUMP_REGISTER_LINES = 7;
inline constexpr const char* RDUMP_MARKER = "register dump";

// md range rows are aligned to 16 addresses; values start at column 6, three columns a byte,
// with one more blank between the bytes whose addresses end in 7 and 8.
inline constexpr std::size_t MD_FIRST_COLUMN = 6;
int md_row_byte_count(std::uint16_t row_addr);
std::size_t md_row_column(int k, int n);

// Bytes whose column lies beyond the end of the line are not there: the result is shorter.
std::vector<std::uint8_t> parse_md_row(std::string_view line, int n);

// Stores the bytes of the row for next_addr (16 - next_addr mod 16 of them) while their address
// is at most end; returns how many it stored. A line cut short stores what it holds.
int store_md_row(std::string_view line, std::uint16_t next_addr, std::uint16_t end,
                 MemoryShadow& shadow);

// Empty when the line does not reach column 6.
std::optional<std::int32_t> md_byte_value(std::string_view line);
std::optional<std::uint8_t> md_byte_two_digits(std::string_view line);

// Empty when the line holds no "$"; the line is cut at its line end first.
std::optional<std::string> register_text(std::string_view line);
std::optional<std::int32_t> register_value(std::string_view line);

struct SrFlag {
  const char* name;
  int bit;
};
inline constexpr std::array<SrFlag, 5> SR_FLAGS{{{"I", 4}, {"O", 3}, {"N", 2}, {"Z", 1}, {"C", 0}}};
std::array<const char*, 5> sr_flag_texts(std::int32_t sr);

// Empty when the marker is missing or the line ends before the characters it is followed by.
std::optional<std::string> info_version_text(std::string_view line);
std::optional<std::string> info_monitor_version(std::string_view line);
std::optional<std::uint8_t> info_clock_divider(std::string_view line);

// How each of the five info data lines is read, in order: FPGA, CPU, monitor, clock, flash.
enum class InfoRule { Version, MonitorVersion, ClockDivider };
inline constexpr std::array<InfoRule, INFO_DATA_LINES> INFO_LINE_RULES{
    InfoRule::Version, InfoRule::Version, InfoRule::MonitorVersion, InfoRule::ClockDivider,
    InfoRule::Version};
// The clock line's text is the frequency text of its divider byte.
std::optional<std::string> info_field_text(InfoRule rule, std::string_view line);

bool md_byte_readable(std::string_view line);
bool md_row_readable(std::string_view line, std::uint16_t next_addr, std::uint16_t end);
bool register_readable(std::string_view line);
bool info_field_readable(InfoRule rule, std::string_view line);
