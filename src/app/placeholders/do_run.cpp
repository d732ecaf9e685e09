// Placeholder until the owning module defines do_run; delete this file when it does.
#include "app/handlers.h"
#include "app/trace.h"

void do_run() { trace("do_run(): not available yet\n"); }
