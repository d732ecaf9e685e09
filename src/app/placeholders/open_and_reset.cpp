// Placeholder until run control defines open_and_reset; delete this file when it does.
#include "app/handlers.h"

PortHandle open_and_reset(const std::string&) { return INVALID_PORT; }
