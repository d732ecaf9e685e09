// One-byte md answers, as the autostart, clock and I/O readers take them from a line.
// Properties: a value exists exactly when the line's text reaches column 6; the two-digit form
// is the value of the line cut after column 7; the board's own answer line reads back its byte.
#include "board_machine.h"
#include "core/monitor/answers.h"
#include "core/monitor/channel.h"
#include "fuzz_check.h"
#include "monitor_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t board_byte = in.u8();
  const std::string_view line = in.rest();
  const std::string_view text = line.substr(0, line.find_first_of("\r\n"));

  const std::optional<std::int32_t> value = md_byte_value(line);
  const std::optional<std::uint8_t> two = md_byte_two_digits(line);
  FUZZ_CHECK(value.has_value() == (text.size() > MD_FIRST_COLUMN), "a value iff column 6 is there");
  FUZZ_CHECK(two.has_value() == value.has_value(), "both forms see the same line");
  if (value) {
    FUZZ_CHECK(*value == hex_to_int(text.substr(MD_FIRST_COLUMN)), "the value is read at column 6");
    FUZZ_CHECK(*two == static_cast<std::uint8_t>(*md_byte_value(text.substr(0, 8))),
               "two digits: the line cut after column 7");
  }

  static Machine machine;
  machine.mem[0xF036] = board_byte;
  const std::string answer = md_rows(machine, 0xF036, 1);
  FUZZ_CHECK(md_byte_value(answer) == board_byte, "the board's line reads back (line-feed form)");
  FUZZ_CHECK(md_byte_two_digits(answer) == board_byte, "the board's line reads back (two digits)");
  return 0;
}
