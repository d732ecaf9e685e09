/*
 * Turns lines of the monitor's answers into values, by fixed columns for md and by a marker
 * character for registers and info, after content() has cut off the line end. The md row functions
 * share md_row_column(), so parsing, storing and checking agree on where a byte stands. Reading
 * and checking are separate passes over the same line, and a caller that must tell a value from
 * noise needs both.
 */
#include "core/monitor/answers.h"

#include "core/monitor/channel.h"
#include "core/monitor/clock.h"

namespace {

// A line's text without its line end: the monitor ends lines with "\r\n" or "\n".
std::string_view content(std::string_view line) {
  // The view still points into the caller's line, so texts handed out are copied into strings.
  const std::size_t end = line.find_first_of("\r\n");
  return end == std::string_view::npos ? line : line.substr(0, end);
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// n hex digits from column col of text.
bool hex_at(std::string_view text, std::size_t col, std::size_t n) {
  // A field cut off by the line end counts as not hex, and the loop then never reads past the
  // text.
  if (col + n > text.size()) return false;
  for (std::size_t i = col; i < col + n; ++i)
    if (!is_hex(text[i])) return false;
  return true;
}

}  // namespace

// A row from $1234 holds 16 - 4 = 12 bytes, $1234 to $123F.
int md_row_byte_count(std::uint16_t row_addr) { return 16 - row_addr % 16; }

// For the 12 bytes from $1234, byte 3 ($1237) stands at column 15 and byte 4 ($1238) at 6 + 12 + 1
// = 19.
std::size_t md_row_column(int k, int n) {
  // The gap follows the byte with index n - 9, which rows of 8 bytes or fewer do not hold.
  return MD_FIRST_COLUMN + 3 * static_cast<std::size_t>(k) + (n > 8 && k > n - 9 ? 1 : 0);
}

std::vector<std::uint8_t> parse_md_row(std::string_view line, int n) {
  const std::string_view text = content(line);
  std::vector<std::uint8_t> bytes;
  for (int k = 0; k < n; ++k) {
    const std::size_t col = md_row_column(k, n);
    if (col >= text.size()) break;
    // The blank after the two digits stops hex_to_int(), so the whole rest of the line can be
    // passed.
    bytes.push_back(static_cast<std::uint8_t>(hex_to_int(text.substr(col))));
  }
  return bytes;
}

int store_md_row(std::string_view line, std::uint16_t next_addr, std::uint16_t end,
                 MemoryShadow& shadow) {
  const std::string_view text = content(line);
  const int n = md_row_byte_count(next_addr);
  // With next_addr $1234 and end $1236 a full line stores 3 bytes; the sum below is an int, so end
  // $FFFF cannot make it wrap.
  int stored = 0;
  // The row ends inside next_addr's 16-address block, so next_addr + i never passes $FFFF.
  for (int i = 0; i < n && next_addr + i <= end; ++i) {
    const std::size_t col = md_row_column(i, n);
    if (col >= text.size()) break;
    shadow[next_addr + i] = static_cast<std::uint8_t>(hex_to_int(text.substr(col)));
    ++stored;
  }
  return stored;
}

std::optional<std::int32_t> md_byte_value(std::string_view line) {
  const std::string_view text = content(line);
  if (text.size() <= MD_FIRST_COLUMN) return std::nullopt;
  // Takes the whole run of digits: "123" gives $123, where md_byte_two_digits() gives $12.
  return hex_to_int(text.substr(MD_FIRST_COLUMN));
}

std::optional<std::uint8_t> md_byte_two_digits(std::string_view line) {
  const std::string_view text = content(line);
  if (text.size() <= MD_FIRST_COLUMN) return std::nullopt;
  return static_cast<std::uint8_t>(hex_to_int(text.substr(MD_FIRST_COLUMN, 2)));
}

std::optional<std::string> register_text(std::string_view line) {
  const std::string_view text = content(line);
  const std::size_t dollar = text.find('$');
  if (dollar == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(dollar));
}

std::optional<std::int32_t> register_value(std::string_view line) {
  const std::string_view text = content(line);
  const std::size_t dollar = text.find('$');
  if (dollar == std::string_view::npos) return std::nullopt;
  // A "$" at the very end leaves no digits and reads as 0, not as empty.
  return hex_to_int(text.substr(dollar + 1));
}

std::array<const char*, 5> sr_flag_texts(std::int32_t sr) {
  std::array<const char*, 5> texts{};
  // An sr of $14 has bits 4 and 2 set and gives "1", "0", "1", "0", "0".
  for (std::size_t i = 0; i < SR_FLAGS.size(); ++i) texts[i] = (sr >> SR_FLAGS[i].bit) & 1 ? "1" : "0";
  return texts;
}

std::optional<std::string> info_version_text(std::string_view line) {
  const std::string_view text = content(line);
  const std::size_t dollar = text.find('$');
  // Two characters must follow the "$"; "$12" gives "1.2".
  if (dollar == std::string_view::npos || text.size() < dollar + 3) return std::nullopt;
  return std::string{text[dollar + 1], '.', text[dollar + 2]};
}

std::optional<std::string> info_monitor_version(std::string_view line) {
  const std::string_view text = content(line);
  const std::size_t v = text.find('V');
  if (v == std::string_view::npos || text.size() < v + 4) return std::nullopt;
  return std::string(text.substr(v + 1, 3));
}

std::optional<std::uint8_t> info_clock_divider(std::string_view line) {
  const std::string_view text = content(line);
  const std::size_t dollar = text.rfind('$');
  if (dollar == std::string_view::npos) return std::nullopt;
  // A lone digit after the "$" is still taken here, while info_field_readable() refuses it.
  return static_cast<std::uint8_t>(hex_to_int(text.substr(dollar + 1, 2)));
}

std::optional<std::string> info_field_text(InfoRule rule, std::string_view line) {
  switch (rule) {
    case InfoRule::Version:
      return info_version_text(line);
    case InfoRule::MonitorVersion:
      return info_monitor_version(line);
    case InfoRule::ClockDivider:
      if (const std::optional<std::uint8_t> divider = info_clock_divider(line)) {
        std::string text;
        clock_divider_to_text(*divider, text);
        return text;
      }
      return std::nullopt;
  }
  return std::nullopt;
}

bool md_byte_readable(std::string_view line) { return hex_at(content(line), MD_FIRST_COLUMN, 2); }

bool md_row_readable(std::string_view line, std::uint16_t next_addr, std::uint16_t end) {
  const std::string_view text = content(line);
  const int n = md_row_byte_count(next_addr);
  // The same bounds as in store_md_row(), so noise past end does not fail the row.
  for (int i = 0; i < n && next_addr + i <= end; ++i) {
    const std::size_t col = md_row_column(i, n);
    if (col >= text.size()) break;  // a row cut short is told apart by what it stores
    if (!hex_at(text, col, 2)) return false;
  }
  // An empty line gets here too, so true does not mean that bytes were there.
  return true;
}

bool register_readable(std::string_view line) {
  std::string_view text = content(line);
  const std::size_t dollar = text.find('$');
  if (dollar == std::string_view::npos) return false;
  text.remove_prefix(dollar + 1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Digits must fill what is left once blanks at the end are dropped; a lone "$" fails.
  return !text.empty() && hex_at(text, 0, text.size());
}

bool info_field_readable(InfoRule rule, std::string_view line) {
  const std::string_view text = content(line);
  switch (rule) {
    case InfoRule::Version: {
      const std::size_t dollar = text.find('$');
      return dollar != std::string_view::npos && hex_at(text, dollar + 1, 2);
    }
    case InfoRule::MonitorVersion: {
      const std::size_t v = text.find('V');
      if (v == std::string_view::npos || text.size() < v + 4) return false;
      for (char c : text.substr(v + 1, 3))
        if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
      return true;
    }
    case InfoRule::ClockDivider: {
      const std::size_t dollar = text.rfind('$');
      return dollar != std::string_view::npos && hex_at(text, dollar + 1, 2);
    }
  }
  return false;
}
