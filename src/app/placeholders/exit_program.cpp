// Placeholder until the owning module defines exit_program; delete this file when it does.
#include "app/handlers.h"
#include "app/trace.h"

void exit_program() { trace("exit_program(): not available yet\n"); }
