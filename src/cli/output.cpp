#include "cli/output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The errno of the first write that failed; 0 while none has.
int g_first_error = 0;

bool note_failure() {
  if (g_first_error == 0) g_first_error = errno != 0 ? errno : EIO;
  return false;
}

}  // namespace

bool out(std::string_view text) {
  if (text.empty()) return !std::ferror(stdout);
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::ferror(stdout))
    return note_failure();
  return true;
}

bool outf(const char* fmt, ...) {
  char small[512];
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  bool ok = true;
  if (n < 0) {
    ok = false;
  } else if (static_cast<std::size_t>(n) < sizeof small) {
    ok = out(std::string_view(small, static_cast<std::size_t>(n)));
  } else {
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), fmt, again);
    big.pop_back();
    ok = out(big);
  }
  va_end(again);
  return ok;
}

std::string output_error() {
  errno = 0;
  // Writes that did not go through here (the C++ streams share this buffer) show in ferror.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) note_failure();
  if (g_first_error == 0) return {};
  return std::string("cannot write the output: ") + std::strerror(g_first_error);
}
