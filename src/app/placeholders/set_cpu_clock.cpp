// Placeholder until the owning module defines set_cpu_clock; delete this file when it does.
#include "app/handlers.h"
#include "app/trace.h"

void set_cpu_clock() { trace("set_cpu_clock(): not available yet\n"); }
