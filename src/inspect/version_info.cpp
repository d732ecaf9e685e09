/*
 * Runs one info exchange with the board and turns its answer into the texts of the version window.
 * Data lines are matched to rows by position alone, so the order of VERSION_ROWS must follow the
 * order of the answer. Polling stays off from before the command until the last row is filled, so
 * that the poll does not take lines meant for this loop.
 */
#include "inspect/version_info.h"

#include "app/app_state.h"
#include "app/handlers.h"
#include "app/trace.h"
#include "monitor/channel.h"
#include "monitor/clock.h"

namespace {

// The monitor's info answer starts with its echo and two more lines before the data lines.
constexpr int INFO_SKIPPED_LINES = 3;

bool board_connected() { return static_cast<int>(app().board_state) > 0; }

}  // namespace

std::optional<std::string> version_row_text(InfoRule rule, std::string_view line) {
  switch (rule) {
    case InfoRule::Dotted: {
      auto at = line.find('$');
      if (at == std::string_view::npos) return std::nullopt;
      std::string_view two = line.substr(at + 1, 2);
      std::string out(two.substr(0, 1));
      out += '.';
      // The min keeps substr in range when nothing follows the marker: "$13" gives "1.3", "$1"
      // gives "1." and a bare "$" gives ".".
      out += two.substr(std::min<std::size_t>(1, two.size()));
      return out;
    }
    case InfoRule::Monitor: {
      auto at = line.find('V');
      if (at == std::string_view::npos) return std::nullopt;
      return std::string(line.substr(at + 1, 3));
    }
    case InfoRule::Clock: {
      auto at = line.rfind('$');
      if (at == std::string_view::npos) return std::nullopt;
      std::string text;
      clock_divider_to_text(hex_to_int(line.substr(at + 1, 2)), text);
      return text;
    }
    case InfoRule::Loader:
      return std::string(PROGRAM_VERSION);
  }
  return std::nullopt;
}

bool do_version_info() {
  trace("do_version_info()\n");
  Frontend& fe = frontend();
  // Leaving here is harmless to the poll and the cursor, as neither has been changed yet.
  if (!fe.create_window(Win::Version)) return false;
  fe.set_busy_cursor(Win::Version, Cursor::Watch);
  app().poll_enabled = 0;

  const bool offline = app().offline != 0;
  if (!offline) {
    send_cmd(CMD_INFO);
    sleep_ms(200);
    for (int i = 0; i < INFO_SKIPPED_LINES; ++i) read_answer_line(199);
  }
  int line_no = 0;
  for (const VersionRow& row : VERSION_ROWS) {
    // Tested before offline, so this row shows the program's version without a board and uses up
    // no answer line.
    if (row.rule == InfoRule::Loader) {
      fe.set_field(row.field, PROGRAM_VERSION);
    } else if (offline) {
      fe.set_field(row.field, "offline");
    } else {
      AnswerLine line = read_answer_line(199);
      trace("do_version_info() line %d: %s", ++line_no, line.text.c_str());
      // Without its marker the field keeps the pending text.
      if (auto text = version_row_text(row.rule, line.text)) fe.set_field(row.field, *text);
    }
  }

  fe.set_busy_cursor(Win::Version, Cursor::LeftPtr);
  app().poll_enabled = 1;
  return true;
}

void version_info() {
  trace("version_info()\n");
  if (!board_connected()) do_connect();
  // The state is read again because the connection attempt may have failed.
  if (board_connected()) do_version_info();
}
