// Placeholder until the owning module defines set_autostart; delete this file when it does.
#include "app/handlers.h"
#include "app/trace.h"

void set_autostart() { trace("set_autostart(): not available yet\n"); }
