// Placeholder until the owning module defines set_comm_port; delete this file when it does.
#include "app/handlers.h"
#include "app/trace.h"

void set_comm_port() { trace("set_comm_port(): not available yet\n"); }
