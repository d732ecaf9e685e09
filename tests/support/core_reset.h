// The core as a test finds it.
//   reset_core()      fresh application state and a fresh session (its port closed, its state and
//                     timers dropped), wired as start-up wires it; the installed front end stays
//   go_offline()      offline mode as start-up makes it: the option set and the offline port open
//   test_write(p, n)  bytes to the board as a request of the host that reads no answer
//   run_line_until(cond, ms)   the poll and the session's due timers, run as the main loop runs
//                     them, until cond holds (false when ms passed first)
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>
#include <thread>

#include "core/app_state.h"
#include "core/monitor/poll.h"
#include "core/serial/port.h"
#include "core/session.h"
#include "core/wiring.h"

inline void reset_core() {
  reset_app_state();
  session().reset();
  wire_session();
}

inline void go_offline() {
  app().offline = 1;
  open_offline_port();
}

inline long test_write(const void* p, std::size_t n) {
  return session().send(std::string_view(static_cast<const char*>(p), n));
}

inline bool run_line_until(const std::function<bool()>& cond, int timeout_ms = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    poll_port();
    session().timer_due();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
