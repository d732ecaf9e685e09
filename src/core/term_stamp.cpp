#include "core/term_stamp.h"

#include <chrono>
#include <cstdio>
#include <ctime>

long long wall_clock_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string stamp_text(long long wall_ms) {
  const std::time_t seconds = static_cast<std::time_t>(wall_ms / 1000);
  long ms = static_cast<long>(wall_ms % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char buf[32];
  std::snprintf(buf, sizeof buf, "[%02d:%02d:%02d.%03ld] ", local.tm_hour, local.tm_min, local.tm_sec, ms);
  return buf;
}

std::vector<std::size_t> LineStamper::line_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (at_start_) {
      starts.push_back(i);
      at_start_ = false;
    }
    if (text[i] == '\n') at_start_ = true;
  }
  return starts;
}

StampedText LineStamper::stamp(std::string_view bytes, bool on) {
  const std::vector<std::size_t> starts = line_starts(bytes);
  if (!on || starts.empty()) return {std::string(bytes), {}};
  // Every line that begins in these bytes began when they arrived.
  StampedText out{with_stamps(bytes, starts, stamp_text(wall_clock_ms())), {}};
  for (std::size_t i = 0; i < starts.size(); ++i) out.stamps.push_back(starts[i] + i * STAMP_LENGTH);
  return out;
}

std::string with_stamps(std::string_view text, const std::vector<std::size_t>& starts, std::string_view stamp) {
  std::string out;
  out.reserve(text.size() + starts.size() * stamp.size());
  std::size_t from = 0;
  for (std::size_t at : starts) {
    out.append(text.substr(from, at - from));
    out.append(stamp);
    from = at;
  }
  out.append(text.substr(from));
  return out;
}
