// The texts of the monitor's answers, as pure functions of the machine.
//   md_rows(machine, start, count)   the data rows of md: first row to the end of its 16-address
//                                    block, a gap between the bytes at ...7 and ...8, none past FFFF
//   md_header()                      the column header above the rows
//   register_dump(machine)           empty line, header, PC IR ACC SR X SP IV, flags line
//   info_lines(machine)              the five version lines of info
//   reset_banner()                   empty line and the banner (no prompt)
// Every line ends with CR LF. No text here carries "$" or a capital "V" before a value the
// loader parses, and announcement words appear only in the texts that announce.
#pragma once

#include <cstdint>
#include <string>

#include "board_machine.h"

inline constexpr const char* CR_LF = "\r\n";
inline constexpr const char* MONITOR_PROMPT = "# ";
inline constexpr const char* MONITOR_VERSION = "1.3";

std::string md_header();
std::string md_rows(const Machine& m, std::uint32_t start, std::uint64_t count);
std::string register_dump(const Machine& m);
std::string info_lines(const Machine& m);
std::string reset_banner();
