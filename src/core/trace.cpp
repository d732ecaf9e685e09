#include "core/trace.h"

#include <cstdarg>
#include <cstdio>

#include "core/app_state.h"

void trace(const char* fmt, ...) {
  if (!app().debug) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stdout, fmt, ap);
  va_end(ap);
}

void trace_text(std::string_view text) {
  if (!app().debug) return;
  std::fwrite(text.data(), 1, text.size(), stdout);
}
