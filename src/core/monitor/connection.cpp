#include "core/monitor/connection.h"

#include "core/app_state.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/trace.h"
#include "core/monitor/frontend.h"
#include "core/monitor/open_failure.h"
#include "core/monitor/poll.h"
#include "core/monitor/reconnect.h"
#include "core/monitor/run_control.h"
#include "core/monitor/terminal_log.h"
#include "core/serial/port.h"

namespace {

void line_lost(const std::string& reason) {
  // The same port may come back: a re-plugged adapter, a restarted board or server. A server that
  // closed the line may instead have handed it to another client: the watch finds out.
  start_line_watch(reason == SERVER_CLOSED_REASON);
  // The log's file is closed while there is no line; it goes on when the line comes back.
  pause_terminal_log();
  set_status(BoardState::NotConnected);
  if (!session().terminal.active) return;
  // What the line brought before it went comes first.
  flush_terminal_feed();
  term_printf(View::Terminal, "\n[line lost: %s]\n", reason.c_str());
}

}  // namespace

void install_connection() { session().on_line_lost(line_lost); }

bool open_and_reset(const std::string& name) {
  stop_line_watch();  // a port chosen (or start-up) ends the watch for the lost one
  // The offline option is turned into the offline port here, once; everything else asks the session.
  if (app().offline) {
    open_offline_port();
    set_status(BoardState::Offline);
    return true;
  }
  if (!open_port(name)) {
    trace("ERROR: open_port(%s)\n", name.c_str());
    frontend().message_box(Win::Main, "ERROR", open_failure_text(name, last_open_error()));
    set_status(BoardState::NotConnected);
  } else {
    // A network port that opened without the line settings asked for still works, but the
    // user must know why the board may not answer.
    const std::string notice = last_open_notice();
    if (!notice.empty()) frontend().message_box(Win::Main, "Warning", "\"" + name + "\": " + notice);
    do_reset();
    if (app().board_state == BoardState::Reset) remember_port(name);  // opened and answered: next time's port
  }
  return session().has_port();
}
