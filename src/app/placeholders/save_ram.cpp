// Placeholder until the owning module defines save_ram; delete this file when it does.
#include "app/handlers.h"
#include "app/trace.h"

void save_ram() { trace("save_ram(): not available yet\n"); }
