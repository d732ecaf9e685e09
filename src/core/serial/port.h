// Serial port layer: the only code that opens a serial device, a board on the network or the
// offline port; what it opens becomes the session's one port (core/session.h), through which
// every byte then goes.
//   get_avail_ports()        fill app().port_table (UARTs, USB adapters, published virtual boards)
//   open_port(name)          open by name with the fixed line settings, exclusively; true when the
//                            session holds it now (a second open is refused: one port at a time)
//   open_offline_port()      offline mode: the port that names no device
//   find_port_row(name)      the port_table row open_port would use for name, or -1
//   last_open_error()        why the last open_port failed, for the user
//   last_open_notice()       what the user should know of the last open that worked ("" for most)
//   runtime_port_dir()       where virtual boards publish their ports
// Errors: false with errno set.
#pragma once

#include <string>

#include "core/port.h"

int get_avail_ports();
bool open_port(const std::string& name);
void open_offline_port();

// Exactly, then ignoring case, then by the device the name resolves to.
int find_port_row(const std::string& name);

std::string last_open_error();
std::string last_open_notice();
std::string runtime_port_dir();
