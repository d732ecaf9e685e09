// Small text helpers of the board's answers.
//   format(fmt, args...)   snprintf into a std::string (fixed formats only, never board input)
//   printable(text)        text with every byte outside blank..tilde shown as "?"
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

template <typename... Args>
std::string format(const char* fmt, Args... args) {
  char buf[160];
  int n = std::snprintf(buf, sizeof buf, fmt, args...);
  if (n < 0) return {};
  return std::string(buf,
                     static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

inline std::string printable(std::string_view s) {
  std::string t;
  for (char c : s) t += (c >= 0x20 && c < 0x7f) ? c : '?';
  return t;
}
