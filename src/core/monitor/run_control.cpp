#include "core/monitor/run_control.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_state.h"
#include "core/settings.h"
#include "core/trace.h"
#include "core/inspect/registers.h"
#include "core/monitor/announce.h"
#include "core/monitor/answers.h"
#include "core/monitor/channel.h"
#include "core/monitor/frontend.h"
#include "core/monitor/open_failure.h"
#include "core/serial/port.h"
#include "core/monitor/reconnect.h"

namespace {

// The poll keeps the end of its previous read in app().poll, for announcements split across two
// reads, and the port's write count at that read: every exchange starts with a write, and once
// one has taken bytes off the port, what the poll reads next no longer follows the tail.
PollModule& poll_state() { return app().poll; }

constexpr std::size_t POLL_READ_MAX = 200;

// Writes one control byte; its result is left to the wait that follows.
long send_control(std::uint8_t byte) { return port_write(&byte, 1); }

// A control byte as the request of an exchange.
std::string control_request(std::uint8_t byte) { return std::string(1, static_cast<char>(byte)); }

// The open terminal takes what the poll kept for it once a frame, exchange or not.
void show_terminal_feed() {
  if (std::string due = poll_state().feed.due(feed_clock_ms()); !due.empty()) term_append(View::Terminal, due);
}

void poll_register_dump(std::string_view rest) {
  set_status(BoardState::SingleStep);
  bool have_window = do_disp_cpu_reg();
  sleep_ms(200);
  if (!have_window) return;
  // The line reader waits for lines only inside an exchange; the poll made no request.
  begin_exchange();
  std::string pending;
  std::size_t nl = rest.find('\n');
  if (nl != std::string_view::npos) {
    pending = std::string(rest.substr(nl + 1));
  } else {
    // The read ended inside the header line: its rest is still on the port.
    read_answer_line();
  }
  fill_cpu_regs(pending);
}

}  // namespace

bool connect_rule() {
  if (app().board_state == BoardState::NotConnected) do_connect();
  return app().board_state != BoardState::NotConnected;
}

PortHandle open_and_reset(const std::string& name) {
  AppState& st = app();
  stop_line_watch();  // a port chosen (or start-up) ends the watch for the lost one
  if (st.offline) {
    st.hport = OFFLINE_PORT;
    set_status(BoardState::Offline);
    return st.hport;
  }
  st.hport = open_port(name);
  if (!st.hport.is_device()) {
    trace("ERROR: open_port(%s)\n", name.c_str());
    frontend().message_box(Win::Main, "ERROR", open_failure_text(name, last_open_error()));
    set_status(BoardState::NotConnected);
  } else {
    // A network port that opened without the line settings asked for still works, but the
    // user must know why the board may not answer.
    const std::string notice = last_open_notice();
    if (!notice.empty()) frontend().message_box(Win::Main, "Warning", "\"" + name + "\": " + notice);
    do_reset();
    if (st.board_state == BoardState::Reset) remember_port(name);  // opened and answered: next time's port
  }
  return st.hport;
}

void do_connect() {
  trace("do_connect() ... ");
  if (app().offline) {
    trace("offline\n");
    set_status(BoardState::Offline);
    return;
  }
  try_line_back();  // while the watch waits, the user's operation tries the port once
  PortExchange probe("xy\n");
  report_probe(wait_for_prompt() == 0, "ERROR do_connect()");
}

void report_probe(bool answered, const char* box_title) {
  if (answered) {
    set_status(BoardState::Connected);
    trace("OK\n");
  } else {
    trace("timeout\n");
    set_status(BoardState::NotConnected);
    frontend().message_box(Win::Main, box_title, "Cannot connect to Trelliq!");
  }
}

void do_reset() {
  trace("do_reset() ... ");
  if (app().offline) {
    trace("OK\n");
    set_status(BoardState::Reset);
    return;
  }
  try_line_back();
  PortExchange reset(control_request(CTRL_RESET));
  if (wait_for_prompt() == 0) {
    trace("OK\n");
    set_status(BoardState::Reset);
  } else {
    trace("timeout\n");
    frontend().message_box(Win::Main, "Error",
                           "Could not reset the Trelliq.\n Please press reset button on Trelliq!");
    set_status(BoardState::NotConnected);
  }
}

void do_step() {
  trace("do_step()\n");
  if (!connect_rule()) return;
  if (!do_disp_cpu_reg()) {
    set_status(BoardState::NotConnected);
    return;
  }
  std::optional<PortExchange> step;
  if (!app().offline) {
    frontend().set_busy_cursor(Win::Main, Cursor::Watch);
    step.emplace(control_request(CTRL_STEP));
    sleep_ms(200);
    // The prompt is tested first: a halted CPU answers with the prompt alone.
    MarkerResult m = wait_for_marker({PROMPT, RDUMP_MARKER});
    if (m.index != 1) {
      set_status(m.index == 0 ? BoardState::Reset : BoardState::NotConnected);
      step.reset();
      frontend().set_busy_cursor(Win::Main, Cursor::LeftPtr);
      return;
    }
  }
  set_status(BoardState::SingleStep);
  fill_cpu_regs();  // a failed fill sets "Not connected" and says why
  step.reset();
  frontend().set_busy_cursor(Win::Main, Cursor::LeftPtr);
}

void do_run() {
  trace("do_run()\n");
  if (!connect_rule()) return;
  // A line lost in this very write has set "Not connected": a program that was never started
  // is not shown as running.
  if (!app().offline && send_control(CTRL_RUN) < 0 && !app().hport.is_device()) return;
  set_status(BoardState::Running);
}

void on_line_lost(const std::string& reason) {
  start_line_watch();  // the same port may come back: a re-plugged adapter, a restarted board
  set_status(BoardState::NotConnected);
  if (!app().terminal_active) return;
  // What the line brought before it went comes first.
  if (std::string kept = poll_state().feed.take(); !kept.empty()) term_append(View::Terminal, kept);
  term_printf(View::Terminal, "\n[line lost: %s]\n", reason.c_str());
}

void poll_drop_tail() {
  poll_state().tail.clear();
  poll_state().feed.take();
}

bool poll_port() {
  AppState& st = app();
  // An exchange owns the port; whatever arrives after it does not follow the kept tail.
  if (!st.poll_enabled) {
    poll_state().tail.clear();
    show_terminal_feed();
    return true;
  }
  // The register fill runs the event loop; a front end must not run the poll inside it.
  if (poll_state().in_poll) return true;
  if (!st.hport.is_device()) {
    line_watch_tick();
    return true;
  }
  if (port_writes() != poll_state().tail_writes) {
    poll_state().tail.clear();
    poll_state().tail_writes = port_writes();
  }
  char buf[POLL_READ_MAX];
  long n = port_read(buf, sizeof buf);
  // A quiet line may be one whose adapter was pulled: the node goes before reads fail.
  if (n == 0) port_check_line();
  if (n > 0 && st.terminal_active) poll_state().feed.add(std::string_view(buf, static_cast<std::size_t>(n)));
  show_terminal_feed();
  if (n <= 0 || st.terminal_active) return true;
  std::string_view text(buf, static_cast<std::size_t>(n));

  AnnouncementScan scan = scan_announcements(poll_state().tail, text);
  poll_state().tail = std::move(scan.tail);
  poll_state().in_poll = true;
  switch (scan.kind) {
    case Announcement::RegisterDump:
      poll_register_dump(text.substr(scan.end));
      break;
    case Announcement::Running:
      set_status(BoardState::Running);
      break;
    case Announcement::Reset:
      set_status(BoardState::Reset);
      term_append(View::Terminal, text);
      break;
    case Announcement::MemoryDisplay:
      open_mem_window();
      break;
    case Announcement::None:
      term_append(View::Terminal, text);
      break;
  }
  poll_state().in_poll = false;
  return true;
}
