// Placeholder until the owning module defines purge_ram; delete this file when it does.
#include "app/handlers.h"
#include "app/trace.h"

void purge_ram() { trace("purge_ram(): not available yet\n"); }
