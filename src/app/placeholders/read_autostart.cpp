// Placeholder until run control defines read_autostart; delete this file when it does.
#include "app/handlers.h"

int read_autostart() { return 0; }
