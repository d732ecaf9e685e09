// One open line to a board, as the session owns it. The serial layer implements it for devices
// and pseudo-terminals (termios), for boards served over the network (socket://, rfc2217://) and
// for offline mode, which names no device.
//   write_all / read_waiting / wait_readable   the line's bytes; -1 with errno on failure
//   still_there()                              false when the node it was opened by has gone
//   close()                                    restore the device's own settings and close
//   descriptor()                               the file descriptor to watch (-1: nothing to watch)
//   trace_value()                              what the debug trace shows as the handle
//   offline()                                  the offline port: every exchange is a local answer
#pragma once

#include <cstddef>

// The line settings every port is opened with, as the connection field shows them.
inline constexpr const char* LINE_SETTINGS_TEXT = "38400 8N2";

class Port {
 public:
  virtual ~Port() = default;
  // Every byte handed on and drained; n, or -1 with errno.
  virtual long write_all(const void* buf, std::size_t n) = 0;
  // Only bytes already received, 0..n; -1 with errno.
  virtual long read_waiting(void* buf, std::size_t n) = 0;
  // 1 when a byte is waiting, 0 when timeout_ms passed without one, -1 on error or hang-up.
  virtual int wait_readable(int timeout_ms) = 0;
  // False when the node the port was opened by no longer names its device.
  virtual bool still_there() = 0;
  // Restore the device's own settings and close; 0 or -1.
  virtual int close() = 0;
  virtual int descriptor() const = 0;
  virtual int trace_value() const { return descriptor(); }
  virtual bool offline() const { return false; }
};

// At 38400 baud with 8N2 a byte takes 11 bit times on the wire.
inline constexpr double WIRE_BYTES_PER_SECOND = 38400.0 / 11.0;
inline constexpr int WRITE_GRACE_MS = 2000;

// How long a write of n bytes may take: its wire time plus two seconds.
inline int write_deadline_ms(std::size_t n) {
  return static_cast<int>(static_cast<double>(n) * 1000.0 / WIRE_BYTES_PER_SECOND) + 1 + WRITE_GRACE_MS;
}
