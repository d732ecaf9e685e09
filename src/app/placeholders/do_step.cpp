// Placeholder until the owning module defines do_step; delete this file when it does.
#include "app/handlers.h"
#include "app/trace.h"

void do_step() { trace("do_step(): not available yet\n"); }
