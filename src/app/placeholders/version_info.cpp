// Placeholder until the owning module defines version_info; delete this file when it does.
#include "app/handlers.h"
#include "app/trace.h"

void version_info() { trace("version_info(): not available yet\n"); }
