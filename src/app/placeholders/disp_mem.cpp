// Placeholder until the owning module defines disp_mem; delete this file when it does.
#include "app/handlers.h"
#include "app/trace.h"

void disp_mem() { trace("disp_mem(): not available yet\n"); }
