// Placeholder until the window module defines register_save_dialog; delete this file when it does.
#include "app/gtk_windows.h"

void register_save_dialog(GtkFrontend&) {}
