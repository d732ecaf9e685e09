// Register dump lines. Input: register values for the board (11 bytes), then a line.
// Properties: the shown text exists exactly when the line's text holds a "$", starts there and
// runs to the line end; the value is the hex after it; a dump as the board writes it reads
// back PC, SP and SR, and the flags texts are SR's bits.
#include <memory>

#include "board_machine.h"
#include "core/monitor/answers.h"
#include "core/monitor/channel.h"
#include "fuzz_check.h"
#include "monitor_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  static auto machine = std::make_unique<Machine>();
  CpuRegisters& r = machine->regs;
  r.pc = in.u16();
  r.ir = in.u8();
  r.acc = in.u8();
  r.sr = in.u8();
  r.x = in.u16();
  r.sp = in.u16();
  r.iv = in.u16();
  const std::string_view line = in.rest();
  const std::string_view text = line.substr(0, line.find_first_of("\r\n"));

  const std::optional<std::string> shown = register_text(line);
  const std::size_t dollar = text.find('$');
  FUZZ_CHECK(shown.has_value() == (dollar != std::string_view::npos), "text iff a \"$\"");
  if (shown) {
    FUZZ_CHECK(*shown == text.substr(dollar), "from the first \"$\" to the line end");
    FUZZ_CHECK(shown->find_first_of("\r\n") == std::string::npos, "no line end in a field");
    FUZZ_CHECK(register_value(line) == hex_to_int(std::string_view(*shown).substr(1)),
               "the value is the hex after the \"$\"");
  } else {
    FUZZ_CHECK(!register_value(line), "no value without a \"$\"");
  }

  const std::string dump = register_dump(*machine);
  std::vector<std::string_view> lines;
  for (std::size_t from = 0; from < dump.size();) {
    const std::size_t lf = dump.find('\n', from);
    lines.push_back(std::string_view(dump).substr(from, lf - from + 1));
    from = lf + 1;
  }
  std::size_t marker = 0;
  while (marker < lines.size() && lines[marker].find(RDUMP_MARKER) == std::string_view::npos) ++marker;
  FUZZ_CHECK(marker + RDUMP_REGISTER_LINES < lines.size(), "the dump holds its marker and seven lines");
  const auto reg = [&](int k) { return register_value(lines[marker + 1 + k]); };
  FUZZ_CHECK(reg(0) == r.pc, "PC reads back");
  FUZZ_CHECK(reg(3) == r.sr, "SR reads back");
  FUZZ_CHECK(reg(5) == r.sp, "SP reads back");
  const std::array<const char*, 5> flags = sr_flag_texts(r.sr);
  for (std::size_t i = 0; i < SR_FLAGS.size(); ++i)
    FUZZ_CHECK(std::string_view(flags[i]) == ((r.sr >> SR_FLAGS[i].bit) & 1 ? "1" : "0"),
               "a flag text is its bit");
  return 0;
}
