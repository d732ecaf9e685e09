// Placeholder until the memory walker defines open_mem_window; delete this file when it does.
#include "app/handlers.h"
#include "monitor/frontend.h"

void open_mem_window() { frontend().create_window(Win::Memory); }
