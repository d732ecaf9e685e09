/*
 * Sorts one line into its kind by trying the simple forms first: empty, comment, END. Whatever
 * remains must match the record form to its last character. A failed check returns a fresh Error
 * record, so a caller never gets half of a record's bytes.
 */
#include "core/monitor/ram_record.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

RamRecord error(std::string why) {
  RamRecord r;
  r.kind = RamRecord::Kind::Error;
  r.error = std::move(why);
  return r;
}

constexpr std::size_t MAX_RECORD_BYTES = 16;

}  // namespace

bool parse_hex(std::string_view text, std::uint32_t& value) {
  // Eight digits fill 32 bits exactly, so the sum below cannot overflow. On failure value keeps
  // what it held.
  if (text.empty() || text.size() > 8) return false;
  std::uint32_t v = 0;
  for (char c : text) {
    int d = hex_digit(c);
    if (d < 0) return false;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  value = v;
  return true;
}

RamRecord parse_ram_record(std::string_view line) {
  // Editors leave trailing blanks; they carry nothing.
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  RamRecord r;
  if (line.empty()) return r;
  if (line.front() == ';') {
    r.kind = RamRecord::Kind::Comment;
    return r;
  }
  if (line == "END") {
    r.kind = RamRecord::Kind::End;
    return r;
  }
  std::uint32_t addr = 0;
  // The length test must come first, since line[4] is read next. Four digits keep addr within
  // FFFF, so the cast below loses nothing.
  if (line.size() < 5 || line[4] != ':' || !parse_hex(line.substr(0, 4), addr))
    return error("not a record (four hex digits of address and \":\" expected)");
  std::string_view rest = line.substr(5);
  r.kind = RamRecord::Kind::Data;
  r.addr = static_cast<std::uint16_t>(addr);
  while (!rest.empty()) {
    if (rest.size() < 3 || rest[0] != ' ' || hex_digit(rest[1]) < 0 || hex_digit(rest[2]) < 0)
      return error("bad byte " + std::to_string(r.bytes.size() + 1) +
                   " (a blank and two hex digits expected)");
    if (r.bytes.size() == MAX_RECORD_BYTES) return error("more than 16 bytes in one record");
    r.bytes.push_back(static_cast<std::uint8_t>(hex_digit(rest[1]) * 16 + hex_digit(rest[2])));
    rest.remove_prefix(3);
  }
  if (r.bytes.empty()) return error("record without data bytes");
  // The sum is one past the last byte: FFF0 with 16 bytes gives 0x10000 and passes, FFF1 with 16
  // is refused.
  if (addr + r.bytes.size() > 0x10000) return error("record runs past FFFF");
  return r;
}
