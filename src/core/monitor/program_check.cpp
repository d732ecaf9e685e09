#include "core/monitor/program_check.h"

#include <cstdio>

#include "core/monitor/ram_record.h"

namespace {

ProgramCheck refused(unsigned line_no, std::string_view line, std::string why) {
  ProgramCheck c;
  c.bad_line = line_no;
  // One byte more than a message shows, so that it knows the line goes on.
  c.bad_text = std::string(line.substr(0, SHOWN_LINE_MAX + 1));
  c.reason = std::move(why);
  return c;
}

// Step, run and reset act at once; backspace takes back the byte before it, so that even a
// comment could turn into a record the check never saw.
std::string control_reason(unsigned char b) {
  char why[80];
  std::snprintf(why, sizeof why, "holds the byte 0x%02X, which the monitor acts on even in a comment", b);
  return why;
}

}  // namespace

bool is_monitor_control(unsigned char byte) {
  return byte == 0x01 || byte == 0x02 || byte == 0x03 || byte == 0x08 || byte == 0x7F;
}

ProgramCheck check_program(std::string_view text) {
  ProgramCheck out;
  std::size_t pos = 0;
  unsigned line_no = 0;
  while (pos < text.size()) {
    ++line_no;
    const std::size_t end = text.find_first_of("\r\n", pos);
    const std::string_view line =
        text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && text[end] == '\r' && next < text.size() && text[next] == '\n')
      ++next;

    for (char c : line)
      if (is_monitor_control(static_cast<unsigned char>(c)))
        return refused(line_no, line, control_reason(static_cast<unsigned char>(c)));
    RamRecord r = parse_ram_record(line);
    switch (r.kind) {
      case RamRecord::Kind::Error:
        return refused(line_no, line, std::move(r.error));
      case RamRecord::Kind::End:
        // The monitor leaves load mode here: whatever follows would reach its prompt.
        out.ended = true;
        out.send_size = next;
        return out;
      case RamRecord::Kind::Data:
        out.records.push_back({r.addr, std::move(r.bytes), next});
        break;
      case RamRecord::Kind::Comment:
      case RamRecord::Kind::Empty:
        break;
    }
    pos = next;
  }
  out.send_size = text.size();
  return out;
}

std::string shown_line(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    char piece[8];
    if (b == '\\') {
      std::snprintf(piece, sizeof piece, "\\\\");
    } else if (b == '\t') {
      std::snprintf(piece, sizeof piece, "\\t");
    } else if (b >= 0x20 && b < 0x7F) {
      piece[0] = static_cast<char>(b);
      piece[1] = '\0';
    } else {
      std::snprintf(piece, sizeof piece, "\\x%02X", b);
    }
    if (out.size() + std::char_traits<char>::length(piece) > SHOWN_LINE_MAX) return out + "...";
    out += piece;
  }
  return out;
}
