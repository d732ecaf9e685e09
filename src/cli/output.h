// trelliq-ctl's standard output: every write and the last flush are checked, so a result that
// did not reach its file or pipe (a full disk, /dev/full, a file size limit) fails the run.
//   out(text)          text on standard output; false once any write to it has failed
//   outf(fmt, ...)     the same, formatted
//   output_error()     why standard output failed ("" while every write went through); flushes first
#pragma once

#include <string>
#include <string_view>

bool out(std::string_view text);
[[gnu::format(printf, 1, 2)]] bool outf(const char* fmt, ...);
std::string output_error();
