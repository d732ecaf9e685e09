#include "core/monitor/autostart.h"

#include <cstdio>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/session.h"
#include "core/trace.h"
#include "core/monitor/answers.h"
#include "core/monitor/channel.h"
#include "core/monitor/frontend.h"
#include "core/monitor/run_control.h"

namespace {

constexpr int MD_ANSWER_LINE = MD_SKIP_LINES + 1;  // the one-byte md answer's value line
constexpr int AUTO_ANSWER_LINES = 5;

// Reads up to count lines; stops at the first one that never came, since a board that
// did not answer one line will not answer the next either. The last line read, or
// nullopt when one was missing.
std::optional<std::string> read_lines(Exchange& exchange, int count) {
  std::string last;
  for (int i = 0; i < count; ++i) {
    AnswerLine line = exchange.read_line();
    if (!line.ok()) return std::nullopt;
    last = std::move(line.text);
  }
  return last;
}

}  // namespace

std::optional<int> read_autostart_flag() {
  AppState& st = app();
  trace("read_autostart() 1: autostart=%d\n", st.autostart);
  std::optional<int> value = 0;
  // With no port open nothing is asked, and so nothing is said of an answer (start-up after an
  // open that failed ends on "Not connected").
  const bool ask = session().connected();
  if (!session().offline() && !ask) value.reset();
  {
    // Held before the busy cursor, whose main-loop iteration could run the poll.
    Exchange exchange;
    frontend().set_busy_cursor(Win::Main, Cursor::Watch);
    if (ask) {
      char cmd[16];
      std::snprintf(cmd, sizeof cmd, "md %x 1", static_cast<unsigned>(AUTOSTART_ADDR));
      trace("read_autostart() 2: sending cmd \"%s\"\n", cmd);
      exchange.request(std::string(cmd) + "\n");
      sleep_ms(200);
      std::optional<std::string> answer = read_lines(exchange, MD_ANSWER_LINE);
      trace("read_autostart() 3: response=%s", answer ? answer->c_str() : "");
      // The line brings its own line end; one that never came or was cut brings none.
      if (!answer || answer->empty() || answer->back() != '\n') trace_text("\n");
      if (answer) {
        // A malformed line is parsed all the same; one too short for a value reads as 0.
        value = md_byte_value(*answer).value_or(0);
        if (!md_byte_readable(*answer)) frontend().answer_unreadable("autostart flag", *answer);
        exchange.read_line();
      } else {
        value.reset();
      }
    }
  }
  // Without an answer the mark keeps the flag last read: "off" would be a value the board never gave.
  frontend().set_autostart_check((value.value_or(st.autostart) & 1) != 0);
  if (!value && ask) status_printf("No answer from the board: autostart flag not read");
  trace("read_autostart() 4: return %d\n", value.value_or(st.autostart));
  frontend().set_busy_cursor(Win::Main, Cursor::LeftPtr);
  return value;
}

int read_autostart() { return read_autostart_flag().value_or(app().autostart); }

void set_autostart() {
  AppState& st = app();
  trace("set_autostart() 1: autostart=%d\n", st.autostart);
  if (connect_rule()) {
    if (!session().offline()) {
      Exchange toggle;
      toggle.send_cmd(CMD_AUTO);
      sleep_ms(200);
      read_lines(toggle, AUTO_ANSWER_LINES);
    }
    st.autostart = read_autostart();
  }
  trace("set_autostart() 2: autostart=%d\n", st.autostart);
}
