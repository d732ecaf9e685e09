// A .ram program checked whole before a load sends its first byte: the monitor's load takes
// every line as a record and leaves load mode at END or at the first line it refuses, and what
// follows then runs at its prompt as commands. So only records reach it.
//   check_program(text)       the lines as the monitor reads them (CR, LF or CR LF ends one), up
//                             to END: the data records and how much of the file a load sends; or
//                             the first line that is a data record, a comment, an empty line or
//                             END by none of the monitor's rules, with why
//   shown_line(line)          a line of a file for a message: bytes that are no text escaped,
//                             cut to SHOWN_LINE_MAX characters
//   is_monitor_control(byte)  the bytes the monitor acts on in any line, a comment's included
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ProgramRecord {
  std::uint16_t addr = 0;
  std::vector<std::uint8_t> bytes;
  std::size_t end = 0;  // the file offset just after the record's line end
};

struct ProgramCheck {
  std::vector<ProgramRecord> records;  // the data records before END, in file order
  std::size_t send_size = 0;           // a load sends the file up to here: END's line end, or all
  bool ended = false;                  // END was found
  unsigned bad_line = 0;               // the first line that is no record, counted from 1; 0: none
  std::string bad_text;                // that line as the file holds it (its start, when long)
  std::string reason;                  // why it is none
  [[nodiscard]] bool ok() const { return bad_line == 0; }
};

ProgramCheck check_program(std::string_view text);

inline constexpr std::size_t SHOWN_LINE_MAX = 60;
std::string shown_line(std::string_view line);

bool is_monitor_control(unsigned char byte);
