// The entry points that menus, buttons and the start-up sequence call, in one place; none takes
// arguments. Each is declared and defined by the module that owns the operation (the headers
// below). The entry points that are windows of their own (terminal, about, save and port
// dialogs, exit) belong to the front end: gui/handlers.h. Nothing in the core includes this.
#pragma once

#include "core/inspect/cpu_clock.h"     // set_cpu_clock
#include "core/inspect/io_ports.h"      // disp_io
#include "core/inspect/registers.h"     // disp_cpu_reg
#include "core/inspect/stepping.h"      // do_step
#include "core/inspect/version_info.h"  // version_info
#include "core/inspect/walker.h"        // disp_mem, open_mem_window
#include "core/monitor/autostart.h"     // read_autostart, set_autostart
#include "core/monitor/connection.h"    // open_and_reset
#include "core/monitor/load.h"          // load_ram, purge_ram
#include "core/monitor/poll.h"          // poll_port, poll_drop_tail
#include "core/monitor/run_control.h"   // do_connect, do_reset, do_run
