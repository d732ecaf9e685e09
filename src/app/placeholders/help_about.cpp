// Placeholder until the owning module defines help_about; delete this file when it does.
#include "app/handlers.h"
#include "app/trace.h"

void help_about() { trace("help_about(): not available yet\n"); }
