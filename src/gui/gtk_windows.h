// Each window module tells the GTK front end how its window is found, built and filled.
// Start-up calls register_all_windows() once, before the first window is needed.
#pragma once

class GtkFrontend;

void register_registers_window(GtkFrontend& fe);  // CPU register display
void register_memory_window(GtkFrontend& fe);     // memory walker and its address dialog
void register_io_window(GtkFrontend& fe);         // I/O ports display
void register_clock_window(GtkFrontend& fe);      // CPU clock dialog
void register_version_window(GtkFrontend& fe);    // version information
void register_save_dialog(GtkFrontend& fe);       // save to flash
void register_port_dialog(GtkFrontend& fe);       // communications port

inline void register_all_windows(GtkFrontend& fe) {
  register_registers_window(fe);
  register_memory_window(fe);
  register_io_window(fe);
  register_clock_window(fe);
  register_version_window(fe);
  register_save_dialog(fe);
  register_port_dialog(fe);
}
