// Connection and run control: the monitor's prompt, the reset, the run byte.
//   do_connect()          probe the monitor with "xy\n" and wait for its prompt
//   do_reset()            the reset byte; the prompt means Reset
//   do_run()              the run byte; what the program says reaches the poll
//   connect_rule()        connect when not connected; false when still not connected
//   report_probe(ok, t)   state, trace and (on no answer) the message box titled t after a probe
// Opening a port and the lost line are core/monitor/connection.h; the step byte, whose answer
// fills the register window, is core/inspect/stepping.h.
#pragma once

#include <cstdint>
#include <string>

void do_connect();
void do_reset();
void do_run();

// The connect rule every board operation applies first: true when the operation may go
// on (Offline counts as connected), false when the user has already been told.
bool connect_rule();

// What the connect probe's answer means, shown the same way wherever the probe is made.
void report_probe(bool answered, const char* box_title);

// A control byte as a request.
inline std::string control_request(std::uint8_t byte) { return std::string(1, static_cast<char>(byte)); }
