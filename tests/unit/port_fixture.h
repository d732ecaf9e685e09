// Shared set-up of the port and channel tests: a pseudo-terminal the test plays the board on.
//   PortTest                  fresh AppState, a PtyPair, the port closed again after each case
//   open_pty()                open_port on the pair's slave; it becomes app().hport
//   wait_waiting(n)           until n bytes wait on the loader's side (or two seconds pass)
//   elapsed_ms(since)         milliseconds since a steady_clock time point
#pragma once

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <thread>

#include "core/app_state.h"
#include "port_waits.h"
#include "pty_pair.h"
#include "core/serial/port.h"

class PortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_app_state();
    ASSERT_TRUE(pty.ok()) << pty.error();
  }
  void TearDown() override {
    app().debug = 0;
    // Tests may have moved hport away from the port they opened, or opened one without open_pty().
    if (port_for(app().hport)) close_port(app().hport);
    if (port_for(opened)) close_port(opened);
    reset_app_state();
  }

  void open_pty() {
    app().hport = open_port(pty.slave_path());
    opened = app().hport;
    ASSERT_TRUE(app().hport.is_device()) << last_open_error();
  }

  PtyPair pty;
  PortHandle opened = INVALID_PORT;
};
