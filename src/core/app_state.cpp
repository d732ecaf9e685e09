#include "core/app_state.h"

#include "core/serial/port.h"
#include "core/settings.h"

namespace {
AppState g_state;
}

// Out of line: the record owns the open Port and the settings, whose types the header only declares.
AppState::AppState() = default;
AppState::~AppState() = default;
AppState::AppState(AppState&&) noexcept = default;
AppState& AppState::operator=(AppState&&) noexcept = default;

AppState& app() { return g_state; }

void reset_app_state() {
  Frontend* const frontend = g_state.frontend;
  std::FILE* const trace_stream = g_state.trace_stream;
  g_state = AppState{};
  g_state.frontend = frontend;
  g_state.trace_stream = trace_stream;
}
