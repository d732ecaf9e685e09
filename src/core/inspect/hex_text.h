// Small appenders the inspector renderers share; they write straight into the caller's string.
//   append_hex2(out, v)   two upper-case hex digits
//   append_hex4(out, v)   four upper-case hex digits
#pragma once

#include <cstdint>
#include <string>

inline void append_hex2(std::string& out, unsigned v) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out.push_back(digits[(v >> 4) & 0xF]);
  out.push_back(digits[v & 0xF]);
}

inline void append_hex4(std::string& out, unsigned v) {
  append_hex2(out, (v >> 8) & 0xFF);
  append_hex2(out, v & 0xFF);
}
