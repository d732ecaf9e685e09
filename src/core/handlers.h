// Entry points of the board operations that menus, buttons and the start-up sequence call;
// none takes arguments. Each is defined by the core module that owns the operation. The
// entry points that are windows of their own (terminal, about, save and port dialogs, exit)
// belong to the front end: gui/handlers.h.
#pragma once

#include <string>

#include "core/serial/port_handle.h"

// run control
void do_connect();
void do_reset();
void do_step();
void do_run();
bool poll_port();       // the 20 ms timer; always asks to be called again (true)
void poll_drop_tail();  // forget the poll's kept tail (terminal opened or closed)
PortHandle open_and_reset(const std::string& name);
int read_autostart();

// programs and flag
void load_ram();
void purge_ram();
void set_autostart();

// inspectors
void disp_mem();
void open_mem_window();  // also opened by the poll on "Memory display"
void disp_cpu_reg();
void disp_io();
void set_cpu_clock();
void version_info();
