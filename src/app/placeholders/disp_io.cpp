// Placeholder until the owning module defines disp_io; delete this file when it does.
#include "app/handlers.h"
#include "app/trace.h"

void disp_io() { trace("disp_io(): not available yet\n"); }
