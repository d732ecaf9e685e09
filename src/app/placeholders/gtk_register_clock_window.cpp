// Placeholder until the window module defines register_clock_window; delete this file when it does.
#include "app/gtk_windows.h"

void register_clock_window(GtkFrontend&) {}
