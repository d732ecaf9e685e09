// Serial port layer: the only code that touches a serial device.
//   get_avail_ports()        fill app().port_table (UARTs, USB adapters, published virtual boards)
//   open_port(name)          open by name with the fixed line settings, exclusively
//   close_port(handle)       restore the device's own settings and close it
//   port_write(buf, n)       write all n bytes to app().hport, then drain; starts a new exchange
//   port_read(buf, n)        read what is waiting on app().hport, never waits
//   port_wait_readable(ms)   wait up to ms for a byte on app().hport
//   read_line(buf, size)     one line from what is waiting, never waits
//   port_writes()            how many port_write calls were made (each starts a new exchange)
//   port_bytes_written()     how many bytes they handed on
//   port_check_line()        false (and the line lost) when the device node has gone away
//   write_deadline_ms(n)     how long a write of n bytes may take: its wire time plus two seconds
//   find_port_row(name)      the port_table row open_port would use for name, or -1
//   last_open_error()        why the last open_port failed, for the user
//   last_open_notice()       what the user should know of the last open that worked ("" for most)
//   runtime_port_dir()       where virtual boards publish their ports
//   network_port_back(name)  for a network port name: whether its server accepts connections again;
//                            one step of an attempt kept between calls, never blocking
// Errors: -1 (or INVALID_PORT) with errno set.
//
// A lost line: a read, write or wait that means the line is gone (EIO, ENXIO, ENODEV, a hang-up,
// the device node removed, a write that cannot drain within write_deadline_ms) closes the port
// at once, sets app().hport to INVALID_PORT, records the reason in app().port.lost_reason,
// traces it and calls on_line_lost(reason). Every later operation then fails as with no port.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/serial/port_handle.h"

// The line settings every port is opened with, as the connection field shows them.
inline constexpr const char* LINE_SETTINGS_TEXT = "38400 8N2";

// One open port. The termios port implements it for devices and pseudo-terminals, the network
// port for boards served over the network (socket://, tcp://, rfc2217://).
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
};

int get_avail_ports();
PortHandle open_port(const std::string& name);
int close_port(PortHandle handle);

long port_write(const void* buf, std::size_t n);
long port_read(void* buf, std::size_t n);
int port_wait_readable(int timeout_ms);
int read_line(char* buf, int size);
unsigned long port_writes();
unsigned long long port_bytes_written();
bool port_check_line();
int write_deadline_ms(std::size_t n);

// What the program does once the port layer has closed a lost line: defined by run control
// (core/monitor/run_control.cpp), which sets "Not connected" and tells the terminal.
void on_line_lost(const std::string& reason);

// Exactly, then ignoring case, then by the device the name resolves to.
int find_port_row(const std::string& name);

std::string last_open_error();
std::string last_open_notice();
std::string runtime_port_dir();
bool network_port_back(const std::string& name);

// The Port behind a handle (nullptr for INVALID_PORT, OFFLINE_PORT or a closed handle).
Port* port_for(PortHandle handle);
