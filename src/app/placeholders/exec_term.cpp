// Placeholder until the owning module defines exec_term; delete this file when it does.
#include "app/handlers.h"
#include "app/trace.h"

void exec_term() { trace("exec_term(): not available yet\n"); }
