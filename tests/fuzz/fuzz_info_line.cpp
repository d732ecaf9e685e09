// info lines. Input: the board's clock divider byte, then a line.
// Properties: each field has its fixed shape ("c.c", three characters, a divider byte) or is
// missing exactly when its marker or the characters after it are; the clock field's text is the
// divider's frequency text; the board's own five lines read back the divider.
#include "board_machine.h"
#include "core/monitor/answers.h"
#include "core/monitor/channel.h"
#include "core/monitor/clock.h"
#include "fuzz_check.h"
#include "monitor_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t divider = in.u8();
  const std::string_view line = in.rest();
  const std::string_view text = line.substr(0, line.find_first_of("\r\n"));

  const std::size_t dollar = text.find('$');
  const std::optional<std::string> version = info_version_text(line);
  FUZZ_CHECK(version.has_value() == (dollar != std::string_view::npos && dollar + 2 < text.size()),
             "a version iff two characters follow the first \"$\"");
  if (version)
    FUZZ_CHECK((*version == std::string{text[dollar + 1], '.', text[dollar + 2]}), "version: c.c");

  const std::size_t v = text.find('V');
  const std::optional<std::string> monitor = info_monitor_version(line);
  FUZZ_CHECK(monitor.has_value() == (v != std::string_view::npos && v + 3 < text.size()),
             "a monitor version iff three characters follow the first \"V\"");
  if (monitor) FUZZ_CHECK(*monitor == text.substr(v + 1, 3), "the three characters after the \"V\"");

  const std::size_t last = text.rfind('$');
  const std::optional<std::uint8_t> clock = info_clock_divider(line);
  FUZZ_CHECK(clock.has_value() == (last != std::string_view::npos), "a divider iff a \"$\"");
  if (clock) {
    FUZZ_CHECK(*clock == static_cast<std::uint8_t>(hex_to_int(text.substr(last + 1, 2))),
               "the divider is the two characters after the last \"$\"");
    std::string expect;
    clock_divider_to_text(*clock, expect);
    FUZZ_CHECK(info_field_text(InfoRule::ClockDivider, line) == expect, "the clock field is its frequency");
  }
  for (InfoRule rule : {InfoRule::Version, InfoRule::MonitorVersion, InfoRule::ClockDivider}) {
    const std::optional<std::string> field = info_field_text(rule, line);
    if (field) FUZZ_CHECK(field->find_first_of("\r\n") == std::string::npos, "no line end in a field");
  }

  static Machine machine;
  machine.mem[0xF036] = divider;
  const std::string lines = info_lines(machine);
  std::vector<std::string_view> rows;
  for (std::size_t from = 0; from < lines.size();) {
    const std::size_t lf = lines.find('\n', from);
    rows.push_back(std::string_view(lines).substr(from, lf - from + 1));
    from = lf + 1;
  }
  FUZZ_CHECK(rows.size() == INFO_DATA_LINES, "the board sends five info lines");
  for (std::size_t i = 0; i < rows.size(); ++i)
    FUZZ_CHECK(info_field_text(INFO_LINE_RULES[i], rows[i]).has_value(), "every board line has its field");
  FUZZ_CHECK(info_clock_divider(rows[3]) == divider, "the board's divider reads back");
  return 0;
}
