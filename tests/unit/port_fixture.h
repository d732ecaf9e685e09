// Shared set-up of the port and channel tests: a pseudo-terminal the test plays the board on.
//   PortTest                  fresh AppState, a PtyPair, the port closed again after each case
//   open_pty()                open_port on the pair's slave; it becomes the session's port
//   wait_waiting(n)           until n bytes wait on the loader's side (or two seconds pass)
//   elapsed_ms(since)         milliseconds since a steady_clock time point
#pragma once

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <thread>

#include "core/app_state.h"
#include "core_reset.h"
#include "port_waits.h"
#include "pty_pair.h"
#include "core/serial/port.h"

class PortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_core();
    ASSERT_TRUE(pty.ok()) << pty.error();
  }
  void TearDown() override {
    app().debug = 0;
    // Tests may have opened another port, or one without open_pty().
    if (session().has_port()) session().close_port();
    reset_core();
  }

  void open_pty() {
    ASSERT_TRUE(open_port(pty.slave_path())) << last_open_error();
  }

  PtyPair pty;
};
