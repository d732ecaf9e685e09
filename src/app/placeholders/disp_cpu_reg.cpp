// Placeholder until the owning module defines disp_cpu_reg; delete this file when it does.
#include "app/handlers.h"
#include "app/trace.h"

void disp_cpu_reg() { trace("disp_cpu_reg(): not available yet\n"); }
