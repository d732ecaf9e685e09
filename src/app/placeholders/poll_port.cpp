// Placeholder until run control defines poll_port; delete this file when it does.
#include "app/handlers.h"

bool poll_port() { return true; }
