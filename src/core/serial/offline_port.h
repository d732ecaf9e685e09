// Offline mode's port: it names no device, so every read, write and wait fails at once, as with
// no board attached. What offline mode shows instead of an answer is the operations' own
// business: each asks Session::offline() (core/session.h), decided once, by this port.
#pragma once

#include <cerrno>

#include "core/port.h"

class OfflinePort final : public Port {
 public:
  // The handle value the debug trace has always shown for offline mode.
  static constexpr int TRACE_VALUE = 100;

  long write_all(const void*, std::size_t) override { return fail(); }
  long read_waiting(void*, std::size_t) override { return fail(); }
  int wait_readable(int) override { return fail(); }
  bool still_there() override { return true; }
  int close() override {
    errno = EIO;
    return -1;
  }
  int descriptor() const override { return -1; }
  int trace_value() const override { return TRACE_VALUE; }
  bool offline() const override { return true; }

 private:
  static int fail() {
    errno = ENOTCONN;
    return -1;
  }
};
