// Placeholder until the window module defines register_io_window; delete this file when it does.
#include "app/gtk_windows.h"

void register_io_window(GtkFrontend&) {}
