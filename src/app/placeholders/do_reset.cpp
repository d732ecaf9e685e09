// Placeholder until the owning module defines do_reset; delete this file when it does.
#include "app/handlers.h"
#include "app/trace.h"

void do_reset() { trace("do_reset(): not available yet\n"); }
