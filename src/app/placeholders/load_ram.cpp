// Placeholder until the owning module defines load_ram; delete this file when it does.
#include "app/handlers.h"
#include "app/trace.h"

void load_ram() { trace("load_ram(): not available yet\n"); }
