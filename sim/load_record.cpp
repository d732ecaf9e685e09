#include "load_record.h"

namespace {

constexpr std::size_t MOST_BYTES = 16;
constexpr unsigned MEMORY_END = 0x10000;

// 0..15 for a hex digit of either case, -1 for anything else.
int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = static_cast<char>(c | 0x20);  // 'A'..'F' become 'a'..'f'; nothing else lands there
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

LoadRecord bad(std::string why) {
  LoadRecord r;
  r.kind = LoadRecord::Kind::Bad;
  r.why = std::move(why);
  return r;
}

LoadRecord of_kind(LoadRecord::Kind kind) {
  LoadRecord r;
  r.kind = kind;
  return r;
}

}  // namespace

LoadRecord read_load_record(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  line = line.substr(0, end);

  if (line.empty()) return of_kind(LoadRecord::Kind::Empty);
  if (line[0] == ';') return of_kind(LoadRecord::Kind::Comment);
  if (line == "END") return of_kind(LoadRecord::Kind::End);

  // Four hex digits and the colon.
  if (line.size() < 5 || line[4] != ':') return bad("not a record (four hex digits of address and \":\" expected)");
  unsigned address = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int d = nibble(line[i]);
    if (d < 0) return bad("not a record (four hex digits of address and \":\" expected)");
    address = address * 16 + static_cast<unsigned>(d);
  }

  // Then groups of a blank and two hex digits, up to the end of the line.
  LoadRecord r;
  for (std::size_t at = 5; at < line.size(); at += 3) {
    const bool whole = at + 3 <= line.size() && line[at] == ' ' && nibble(line[at + 1]) >= 0 && nibble(line[at + 2]) >= 0;
    if (!whole) return bad("bad byte " + std::to_string(r.bytes.size() + 1) + " (a blank and two hex digits expected)");
    if (r.bytes.size() == MOST_BYTES) return bad("more than 16 bytes in one record");
    r.bytes.push_back(static_cast<std::uint8_t>(nibble(line[at + 1]) << 4 | nibble(line[at + 2])));
  }
  if (r.bytes.empty()) return bad("record without data bytes");
  if (address + r.bytes.size() > MEMORY_END) return bad("record runs past FFFF");
  r.kind = LoadRecord::Kind::Data;
  r.address = static_cast<std::uint16_t>(address);
  return r;
}
