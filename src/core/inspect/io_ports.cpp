#include "core/inspect/io_ports.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/app_state.h"
#include "core/session.h"
#include "core/trace.h"
#include "core/inspect/changes.h"
#include "core/monitor/answers.h"
#include "core/monitor/board_outputs.h"
#include "core/monitor/channel.h"
#include "core/monitor/clock.h"
#include "core/monitor/offline.h"
#include "core/monitor/run_control.h"

namespace {

// Each read adds this much to the bar: 14 .. 98 for the first seven, 100 for the last two.
constexpr int PROGRESS_STEP = 14;

// The register's value as the fill compares it: the byte itself, whatever else its text shows.
std::string io_value(std::uint8_t value) {
  char text[4];
  std::snprintf(text, sizeof text, "$%2.2X", value);
  return text;
}

// A register read again shows no change when it holds what it held; one that failed keeps its
// old text and value; offline no field holds a value.
void mark_changes(const FieldValues& now, bool offline) {
  FieldValues& shown = app().shown.io;
  const std::set<Field> changed = changed_fields(shown, now);
  for (const IoRegister& reg : IO_REGISTERS) frontend().mark_field(reg.field, changed.count(reg.field) != 0);
  if (offline) shown.clear();
  for (const auto& [field, value] : now) shown[field] = value;
}

}  // namespace

std::string io_display_text(const IoRegister& reg, std::uint8_t value) {
  char text[40];
  switch (reg.format) {
    case IoFormat::Byte:
      std::snprintf(text, sizeof text, "$%2.2X", value);
      break;
    case IoFormat::Keypad:
      std::snprintf(text, sizeof text, "$%2.2X/$%2.2X", value, app().keypad_prev);
      app().keypad_prev = value;
      break;
    case IoFormat::Clock: {
      std::string freq;
      clock_divider_to_text(value, freq);
      std::snprintf(text, sizeof text, "$%2.2X (%s)", value, freq.c_str());
      break;
    }
  }
  return text;
}

std::uint8_t read_io_byte(std::uint16_t address, int& failed) {
  failed = 0;
  char request[24];
  int n = std::snprintf(request, sizeof request, "md %x 1\r\n", address);

  Exchange exchange(std::string_view(request, static_cast<std::size_t>(n)));
  sleep_ms(200);

  // The value stands on the fourth line of the carriage-return form of the answer.
  std::string line;
  for (int i = 0; i <= MD_CR_SKIP_LINES; ++i) {
    AnswerLine l = exchange.read_line();
    // Nothing at all came: no prompt will follow either, and the next register would wait as long.
    if (i == 0 && (l.status == LineStatus::Silent || l.status == LineStatus::Error)) {
      failed = IO_READ_SILENT;
      return 0;
    }
    line = std::move(l.text);
  }

  // Not validated: a line without hex digits at columns 6 and 7 gives 0.
  std::uint8_t value = md_byte_two_digits(line).value_or(0);
  const bool readable = md_byte_readable(line);
  if (!readable) {
    char what[32];
    std::snprintf(what, sizeof what, "I/O register $%4.4X", static_cast<unsigned>(address));
    frontend().answer_unreadable(what, line);
  }
  failed = exchange.wait_for_prompt();
  if (readable && !failed) note_board_byte(address, value);
  return value;
}

bool do_disp_io() {
  trace("do_disp_io()\n");
  // A window built afresh shows no values: nothing in it has changed yet.
  if (!frontend().window_exists(Win::Io)) app().shown.io.clear();
  return frontend().create_window(Win::Io);
}

int fill_io_ports() {
  trace("fill_io_ports()\n");
  Frontend& fe = frontend();
  fe.set_busy_cursor(Win::Io, Cursor::Watch);
  fe.progress_open(Win::Io, IO_WINDOW_TITLE, "Receiving I/O ports data ... ", true);
  fe.set_busy_cursor(Win::Progress, Cursor::Watch);
  fe.progress_set(0);
  pump_events(100);

  int failures = 0;
  int progress = 0;
  FieldValues now;
  for (const IoRegister& reg : IO_REGISTERS) {
    if (session().offline()) {
      fe.set_field(reg.field, OFFLINE_TEXT);
    } else {
      int failed = 0;
      std::uint8_t value = read_io_byte(reg.address, failed);
      if (failed == IO_READ_SILENT) {
        // A silent board answers none of the others: give up here instead of waiting for each.
        failures += static_cast<int>(IO_REGISTERS.end() - &reg);
        set_status(BoardState::NotConnected);
        break;
      }
      if (failed) {
        // The entry keeps what it showed; for the keypad that keeps keypad_prev too.
        ++failures;
      } else {
        std::string text = io_display_text(reg, value);
        trace("%s%s\n", reg.trace_label, text.c_str());
        fe.set_field(reg.field, text);
        now[reg.field] = io_value(value);
      }
    }
    progress += PROGRESS_STEP;
    fe.progress_set(std::min(progress, 100));
    pump_events(1);
  }

  fe.progress_close();
  fe.set_busy_cursor(Win::Io, Cursor::LeftPtr);
  mark_changes(now, session().offline());
  return failures;
}

void disp_io() {
  trace("disp_io()\n");
  if (!connect_rule()) return;
  // A window that could not be built has no entries to fill: no exchange for it.
  if (!do_disp_io()) return;
  if (fill_io_ports() != 0) set_status(BoardState::NotConnected);
}
