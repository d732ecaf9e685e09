// Placeholder until the owning module defines do_connect; delete this file when it does.
#include "app/handlers.h"
#include "app/trace.h"

void do_connect() { trace("do_connect(): not available yet\n"); }
