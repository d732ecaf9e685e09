// Placeholder until run control defines poll_drop_tail; delete this file when it does.
#include "app/handlers.h"

void poll_drop_tail() {}
