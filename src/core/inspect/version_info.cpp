#include "core/inspect/version_info.h"

#include "core/app_state.h"
#include "core/session.h"
#include "core/trace.h"
#include "core/monitor/channel.h"
#include "core/monitor/offline.h"
#include "core/monitor/run_control.h"

static_assert(VERSION_ROWS.size() == INFO_DATA_LINES + 1, "one row per info data line, then the loader");

bool do_version_info() {
  trace("do_version_info()\n");
  Frontend& fe = frontend();
  if (!fe.create_window(Win::Version)) return false;
  fe.set_busy_cursor(Win::Version, Cursor::Watch);
  Exchange exchange;

  const bool offline = session().offline();
  if (!offline) {
    exchange.send_cmd(CMD_INFO);
    sleep_ms(200);
    for (int i = 0; i < INFO_SKIP_LINES; ++i) exchange.read_line();
  }
  bool answered = !offline;
  int data_lines = 0;
  for (int i = 0; i < INFO_DATA_LINES; ++i) {
    const Field field = VERSION_ROWS[static_cast<std::size_t>(i)].field;
    if (offline) {
      fe.set_field(field, OFFLINE_TEXT);
      continue;
    }
    AnswerLine line = exchange.read_line();
    answered = line.status == LineStatus::Line;
    data_lines += answered ? 1 : 0;
    trace("do_version_info() line %d: %s", i + 1, line.text.c_str());
    if (answered && !info_field_readable(INFO_LINE_RULES[static_cast<std::size_t>(i)], line.text))
      fe.answer_unreadable(VERSION_ROWS[static_cast<std::size_t>(i)].label, line.text);
    // Without its marker the field keeps the pending text.
    if (auto text = info_field_text(INFO_LINE_RULES[static_cast<std::size_t>(i)], line.text))
      fe.set_field(field, *text);
  }
  if (answered) exchange.read_tail();
  // An answer that stopped before its last data line: the board fell silent (or was never there),
  // and the fields it did not fill show their pending marks.
  if (!offline && data_lines < INFO_DATA_LINES) set_status(BoardState::NotConnected);
  fe.set_field(VERSION_ROWS.back().field, PROGRAM_VERSION);

  fe.set_busy_cursor(Win::Version, Cursor::LeftPtr);
  return true;
}

void version_info() {
  trace("version_info()\n");
  if (connect_rule()) do_version_info();
}
