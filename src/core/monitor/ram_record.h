// One line of a .ram program as the board's monitor reads it during load: the loader checks a file
// by it before it sends a byte, and its verify knows from it what a file writes. (The virtual
// board reads lines with a reader of its own, sim/load_record.*, so a fault here shows.)
//   parse_ram_record(line)   the line without its line end -> data, comment, end, empty or an error
//   parse_hex(text, value)   1 to 8 hex digits and nothing else
//
// A data record: four hex digits of address, ":", then 1 to 16 bytes, each a blank and two hex
// digits ("4000: 90 01 99 F0 32"). ";" starts a comment line, "END" ends the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RamRecord {
  enum class Kind { Data, Comment, End, Empty, Error };
  Kind kind = Kind::Empty;
  std::uint16_t addr = 0;
  std::vector<std::uint8_t> bytes;
  std::string error;  // why an Error line is not a record
};

RamRecord parse_ram_record(std::string_view line);
bool parse_hex(std::string_view text, std::uint32_t& value);
