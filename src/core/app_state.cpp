#include "core/app_state.h"

namespace {
AppState g_state;
}

AppState& app() { return g_state; }

void reset_app_state() { g_state = AppState{}; }
