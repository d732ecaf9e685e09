/*
 * Holds the one global application record and resets it by assigning a fresh one.
 */
#include "core/app_state.h"

namespace {
AppState g_state;
}

AppState& app() { return g_state; }

void reset_app_state() {
  std::FILE* const trace_stream = g_state.trace_stream;
  g_state = AppState{};
  g_state.trace_stream = trace_stream;
}
