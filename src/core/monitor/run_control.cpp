#include "core/monitor/run_control.h"

#include "core/app_state.h"
#include "core/monitor/channel.h"
#include "core/monitor/frontend.h"
#include "core/monitor/reconnect.h"
#include "core/session.h"
#include "core/trace.h"

bool connect_rule() {
  if (app().board_state == BoardState::NotConnected) do_connect();
  return app().board_state != BoardState::NotConnected;
}

void do_connect() {
  trace("do_connect() ... ");
  if (session().offline()) {
    trace("offline\n");
    set_status(BoardState::Offline);
    return;
  }
  try_line_back();  // while the watch waits or another client has the line: the user's operation tries once
  Exchange probe("xy\n");
  report_probe(probe.wait_for_prompt() == 0, "ERROR do_connect()");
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
  if (session().offline()) {
    trace("OK\n");
    set_status(BoardState::Reset);
    return;
  }
  try_line_back();
  Exchange reset(control_request(CTRL_RESET));
  if (reset.wait_for_prompt() == 0) {
    trace("OK\n");
    set_status(BoardState::Reset);
  } else {
    trace("timeout\n");
    frontend().message_box(Win::Main, "Error",
                           "Could not reset the Trelliq.\n Please press reset button on Trelliq!");
    set_status(BoardState::NotConnected);
  }
}

void do_run() {
  trace("do_run()\n");
  if (!connect_rule()) return;
  // A line lost in this very write has set "Not connected": a program that was never started
  // is not shown as running. Offline the byte goes nowhere, and the program "runs".
  if (session().send(control_request(CTRL_RUN)) < 0 && !session().has_port()) return;
  set_status(BoardState::Running);
}
