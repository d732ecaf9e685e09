// Placeholder until the owning module defines exec_www; delete this file when it does.
#include "app/handlers.h"
#include "app/trace.h"

void exec_www() { trace("exec_www(): not available yet\n"); }
