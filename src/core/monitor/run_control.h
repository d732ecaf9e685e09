// Connection and run control. The operations themselves are the entry points of
// core/handlers.h; this header adds what other board operations share with them.
//   open_and_reset(name)  open a port and reset the board; offline only the offline state
//   do_connect()          probe the monitor with "xy\n" and wait for its prompt
//   do_reset()            the reset byte; the prompt means Reset
//   do_step()             the step byte; its register dump fills the register window
//   do_run()              the run byte; what the program says reaches the poll
//   poll_port()           the 20 ms poll: terminal text, or the monitor's announcements
//   poll_drop_tail()      forget the text the poll kept from its previous read
//   connect_rule()        connect when not connected; false when still not connected
//   report_probe(ok, t)   state, trace and (on no answer) the message box titled t after a probe
//   on_line_lost(reason)  called by the port layer once it has closed a lost line (core/serial/port.h):
//                         "Not connected", and "[line lost: REASON]" in the terminal when it is open
#pragma once

#include "core/handlers.h"

// The connect rule every board operation applies first: true when the operation may go
// on (Offline counts as connected), false when the user has already been told.
bool connect_rule();

// What the connect probe's answer means, shown the same way wherever the probe is made.
void report_probe(bool answered, const char* box_title);
