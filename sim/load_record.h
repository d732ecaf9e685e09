// The board's own reading of one line of a program in load mode (the .ram format of README.md);
// the monitor has taken the line end off already.
//   read_load_record(line)   data (address and bytes), comment, END, empty, or bad with the reason
//                            the monitor's error line gives
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LoadRecord {
  enum class Kind { Data, Comment, End, Empty, Bad };
  Kind kind = Kind::Empty;
  std::uint16_t address = 0;
  std::vector<std::uint8_t> bytes;
  std::string why;  // for Bad
};

LoadRecord read_load_record(std::string_view line);
