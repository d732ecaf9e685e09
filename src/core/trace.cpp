#include "core/trace.h"

#include <cstdarg>

#include "core/app_state.h"

namespace {
// Null means standard output, looked up at each write: tests capture and swap it.
std::FILE* stream() { return app().trace_stream ? app().trace_stream : stdout; }
}  // namespace

void set_trace_stream(std::FILE* file) { app().trace_stream = file; }

void trace(const char* fmt, ...) {
  if (!app().debug) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stream(), fmt, ap);
  va_end(ap);
}

void trace_text(std::string_view text) {
  if (!app().debug) return;
  std::fwrite(text.data(), 1, text.size(), stream());
}
