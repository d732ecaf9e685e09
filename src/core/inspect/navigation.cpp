/*
 * Moves the memory walker by rewriting the start and end addresses in the shared app state, then
 * has the walker or the frontend act on them. A jump either keeps the current span, takes a fixed
 * area, or first asks the board for a register over an exchange. Since the span is not stored but
 * derived from the two addresses, it has to be taken before the start is overwritten. The address
 * dialog reads its initial values from the same state and writes back through the same arithmetic.
 */
#include "core/inspect/navigation.h"

#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/session.h"
#include "core/trace.h"
#include "core/inspect/walker.h"
#include "core/monitor/answers.h"
#include "core/monitor/channel.h"
#include "core/monitor/frontend.h"

namespace {

// Both ends belong to the area: 0xF000 to 0xF01F is 32 addresses.
struct FixedArea {
  std::int32_t start;
  std::int32_t end;
};

constexpr FixedArea INPUT_PORTS{0xF000, 0xF01F};
constexpr FixedArea OUTPUT_PORTS{0xF020, 0xF03F};
constexpr FixedArea MONITOR_RAM{0xFE00, 0xFFFF};
constexpr std::int32_t STACK_END_LIMIT = 0xF000;

// The stack pointer is the sixth line after the register dump header, the program counter the
// first; eight lines follow the header in all.
constexpr int REGISTER_LINES = 8;
constexpr int PC_LINE = 1;
constexpr int SP_LINE = 6;

// Typed addresses may be any 32-bit value: the arithmetic wraps instead of overflowing.
std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// End minus start, so one less than the number of addresses: 0x4000 to 0x40FF gives 0xFF.
std::int32_t range_length() { return wrap_sub(app().end_addr, app().start_addr); }

void show_current(int reload) { do_disp_mem(walker_start(), walker_end(), app().dmode, reload); }

// With 0x1000 to 0x10FF shown, a start of 0x4000 gives the end 0x40FF.
void keep_length_at(std::int32_t start) {
  std::int32_t length = range_length();
  app().start_addr = start;
  app().end_addr = wrap_add(start, length);
  show_current(0);
}

// The area's span replaces the old one, so a later jump that keeps the length uses it: goto_ram()
// after the input ports shows 0x4000 to 0x401F.
void show_fixed_area(const FixedArea& area) {
  app().start_addr = area.start;
  app().end_addr = area.end;
  app().dmode = WalkerView::HexDump;
  frontend().select_walker_view(WalkerView::HexDump);
}

// A line that could not be read becomes empty text, so the caller needs no separate error path.
std::string next_line(Exchange& rdump) {
  AnswerLine line = rdump.read_line(199);
  return line.ok() ? line.text : std::string();
}

void skip_lines(Exchange& rdump, int n) {
  for (int i = 0; i < n; ++i) (void)rdump.read_line(199);
}

// Asks for a register dump and returns the value of register line `wanted` (1 = PC) when the
// dump arrived and that line holds a "$"; the rest of the answer is then read too. Without a
// value the rest is left to the poll.
std::optional<std::int32_t> read_register(int wanted) {
  Exchange rdump;
  rdump.send_cmd(CMD_RDUMP);
  sleep_ms(300);
  if (rdump.wait_for_marker({"register dump"}).index < 0) return std::nullopt;
  // For the stack pointer this skips 5 lines, reads the sixth and then skips the last 2, which
  // makes the 8 of the dump.
  skip_lines(rdump, wanted - 1);
  std::optional<std::int32_t> value = register_value(next_line(rdump));
  if (value) skip_lines(rdump, REGISTER_LINES - wanted);
  return value;
}

}  // namespace

void goto_ram() { keep_length_at(0x4000); }
void goto_rom() { keep_length_at(0x0000); }
void goto_input_ports() { show_fixed_area(INPUT_PORTS); }
void goto_output_ports() { show_fixed_area(OUTPUT_PORTS); }
void goto_monitor_ram() { show_fixed_area(MONITOR_RAM); }

void goto_stack() {
  AppState& s = app();
  if (session().offline()) {
    s.start_addr = 0xEFF0;
    s.end_addr = STACK_END_LIMIT;
    show_current(1);
    return;
  }
  // Without a value the range and the display stay as they were.
  if (std::optional<std::int32_t> sp = read_register(SP_LINE)) {
    std::int32_t length = range_length();
    s.start_addr = *sp;
    trace("goto_stack(): SP=0x%4.4x\n", static_cast<unsigned>(s.start_addr));
    s.end_addr = wrap_add(s.start_addr, length);
    // A pointer of 0xEFF0 with length 0xFF would end at 0xF0EF and is cut to 0xF000. The shorter
    // length, 0x10, is what later jumps keep.
    if (s.end_addr > STACK_END_LIMIT) s.end_addr = STACK_END_LIMIT;
    show_current(1);
  }
}

void goto_pc() {
  AppState& s = app();
  if (session().offline()) {
    s.start_addr = 0x4000;
    s.end_addr = 0x40FF;
    show_current(1);
    return;
  }
  if (std::optional<std::int32_t> pc = read_register(PC_LINE)) {
    std::int32_t length = range_length();
    s.start_addr = *pc;
    trace("goto_pc(): PC=0x%4.4x\n", static_cast<unsigned>(s.start_addr));
    s.end_addr = wrap_add(s.start_addr, length);
    // Only an online jump switches to the disassembler; the offline branch above keeps the current
    // view.
    s.dmode = WalkerView::Disassembly;
    frontend().select_walker_view(WalkerView::Disassembly);
  }
}

std::int32_t address_dialog_value(int field) {
  const AppState& s = app();
  switch (field) {
    case 0:
      return s.start_addr;
    case 1:
      return s.end_addr;
    default:
      // The range is inclusive, hence the 1: 0x4000 to 0x40FF is offered as 0x100.
      return wrap_add(range_length(), 1);
  }
}

void set_address(int code, std::string_view text) {
  trace("set_address(): data=0x%2.2x\n", static_cast<unsigned>(code));
  // Code 17 is button 1 of field 1, which sets the end address; code 34 is button 2 of field 2, a
  // cancel that changes nothing.
  int button = code % 16;
  int field = code / 16;
  if (button != ADDRESS_SET) return;

  AppState& s = app();
  std::int32_t value = hex_to_int(text);
  if (field == 0) {
    std::int32_t length = range_length();
    s.start_addr = value;
    s.end_addr = wrap_add(value, length);
  } else if (field == 1) {
    s.end_addr = value;
  } else if (field == 2) {
    // Inverse of address_dialog_value(): a range of 0x100 from 0x4000 ends at 0x40FF.
    s.end_addr = wrap_sub(wrap_add(s.start_addr, value), 1);
  }
  trace("set_address(): start_addr=0x%4.4x, end_addr=0x%4.4x\n", static_cast<unsigned>(s.start_addr),
        static_cast<unsigned>(s.end_addr));
  show_current(0);
}
