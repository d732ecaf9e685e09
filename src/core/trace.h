// Debug trace: printf-style text to standard output, only while app().debug is set.
//   trace(fmt, ...)          formatted; never pass board text as the format
//   trace_text(s)            a text as it is
//   set_trace_stream(file)   where the trace goes (standard output until set; null: back to it)
#pragma once

#include <cstdio>
#include <string_view>

[[gnu::format(printf, 1, 2)]] void trace(const char* fmt, ...);
void trace_text(std::string_view text);
void set_trace_stream(std::FILE* file);
