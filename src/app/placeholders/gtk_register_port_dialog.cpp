// Placeholder until the window module defines register_port_dialog; delete this file when it does.
#include "app/gtk_windows.h"

void register_port_dialog(GtkFrontend&) {}
