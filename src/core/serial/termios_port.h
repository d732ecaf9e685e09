// The Port of a device or pseudo-terminal, driven through termios.
//   open_termios_port(path)     open exclusively and apply the line settings; the port or why not
//   apply_line_settings(t)      38400 8N2 raw, receiver on, no modem control, no flow control
//   apply_read_timing(t)        reads return at once with what has arrived
//   access_hint(st)             for a device the user may not open: the group to join and the
//                               command, or "" when no group can open it
#pragma once

#include <sys/stat.h>
#include <termios.h>

#include <memory>
#include <string>

#include "core/serial/port.h"

struct PortOpenResult {
  enum class Stage { Done, Open, Configuration, Timing };
  std::unique_ptr<Port> port;  // null unless stage is Done
  Stage stage = Stage::Open;   // where the open stopped
  int error = 0;               // errno of the failure
  std::string reason;          // one line for the user
};

PortOpenResult open_termios_port(const std::string& path);
void apply_line_settings(termios& t);
void apply_read_timing(termios& t);
std::string access_hint(const struct stat& st);
