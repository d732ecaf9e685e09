// The reading of .ram lines: the loader verifies by its reader, the virtual board loads by a
// reader of its own. The input is cut into lines at CR and LF as the monitor cuts them, so whole
// program files seed it.
// Properties: a data record is 1 to 16 bytes that stay inside memory, and the line is that
// record written out ("AAAA: BB ..", case and trailing blanks aside); an error says why; the
// other kinds are exactly the blank line, ";" comments and "END"; the board's reader reads every
// line as the loader's does, reason included. parse_hex takes 1 to 8 hex digits and nothing else.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/monitor/ram_record.h"
#include "fuzz_check.h"
#include "load_record.h"
#include "text_format.h"

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

void check_line(std::string_view line) {
  std::string_view bare = line;
  while (!bare.empty() && (bare.back() == ' ' || bare.back() == '\t')) bare.remove_suffix(1);

  const RamRecord r = parse_ram_record(line);
  switch (r.kind) {
    case RamRecord::Kind::Empty:
      FUZZ_CHECK(bare.empty(), "empty is the blank line");
      break;
    case RamRecord::Kind::Comment:
      FUZZ_CHECK(!bare.empty() && bare.front() == ';', "a comment starts with ;");
      break;
    case RamRecord::Kind::End:
      FUZZ_CHECK(bare == "END", "END ends the program");
      break;
    case RamRecord::Kind::Error:
      FUZZ_CHECK(!r.error.empty(), "an error says why");
      FUZZ_CHECK(!bare.empty() && bare.front() != ';' && bare != "END", "only records can be wrong");
      break;
    case RamRecord::Kind::Data: {
      FUZZ_CHECK(!r.bytes.empty() && r.bytes.size() <= 16, "1 to 16 bytes");
      FUZZ_CHECK(r.addr + r.bytes.size() <= 0x10000, "a record stays inside memory");
      std::string written = format("%04X:", r.addr);
      for (std::uint8_t b : r.bytes) written += format(" %02X", b);
      FUZZ_CHECK(upper(bare) == written, "the line is its record written out");
      const RamRecord again = parse_ram_record(written);
      FUZZ_CHECK(again.kind == RamRecord::Kind::Data && again.addr == r.addr && again.bytes == r.bytes,
                 "a written record reads back");
      break;
    }
  }

  const LoadRecord board = read_load_record(line);
  const bool same_kind =
      (r.kind == RamRecord::Kind::Data && board.kind == LoadRecord::Kind::Data) ||
      (r.kind == RamRecord::Kind::Comment && board.kind == LoadRecord::Kind::Comment) ||
      (r.kind == RamRecord::Kind::End && board.kind == LoadRecord::Kind::End) ||
      (r.kind == RamRecord::Kind::Empty && board.kind == LoadRecord::Kind::Empty) ||
      (r.kind == RamRecord::Kind::Error && board.kind == LoadRecord::Kind::Bad);
  FUZZ_CHECK(same_kind, "the board's reader takes the line as the loader's does");
  FUZZ_CHECK(board.address == r.addr && board.bytes == r.bytes && board.why == r.error,
             "the board's reader finds the same record, or the same reason");

  std::uint32_t value = 0xDEADBEEF;
  const bool ok = parse_hex(bare, value);
  const bool shape = !bare.empty() && bare.size() <= 8 && std::all_of(bare.begin(), bare.end(), is_hex_digit);
  FUZZ_CHECK(ok == shape, "1 to 8 hex digits and nothing else");
  if (ok) FUZZ_CHECK(value == std::strtoul(std::string(bare).c_str(), nullptr, 16), "their value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  std::string_view text = in.rest();
  for (;;) {
    const std::size_t end = text.find_first_of("\r\n");
    check_line(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return 0;
}
