// The 32 KiB program the load benchmarks stream, and how they time it.
//   bench_program_bytes()            the 32 KiB the program writes
//   bench_program_text(bytes, sizes) the .ram text: a comment header, one record per 16 bytes,
//                                    END; sizes gets every piece's length (the lines are short)
//   TimingFrontend                   notes when each progress window opens: a load streams between
//                                    its loading window and its success window
//   WIRE_BITS_PER_BYTE, WIRE_BAUD    the line at 38400 baud, 8N2
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "recording_frontend.h"

inline constexpr double WIRE_BITS_PER_BYTE = 11.0;  // start bit, 8 data bits, 2 stop bits
inline constexpr double WIRE_BAUD = 38400.0;

class TimingFrontend : public RecordingFrontend {
 public:
  void progress_open(Win parent, std::string_view title, std::string_view text, bool with_bar) override {
    RecordingFrontend::progress_open(parent, title, text, with_bar);
    opened.push_back(std::chrono::steady_clock::now());
  }
  std::vector<std::chrono::steady_clock::time_point> opened;
};

inline constexpr unsigned BENCH_PROGRAM_START = 0x4000;
inline constexpr unsigned BENCH_PROGRAM_BYTES = 32 * 1024;

inline std::vector<std::uint8_t> bench_program_bytes() {
  std::vector<std::uint8_t> bytes(BENCH_PROGRAM_BYTES);
  for (unsigned i = 0; i < BENCH_PROGRAM_BYTES; ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 31 + (i >> 8)) & 0xFF);
  return bytes;
}

inline std::string bench_program_text(const std::vector<std::uint8_t>& bytes,
                                      std::vector<std::size_t>& piece_sizes) {
  std::string text;
  auto add = [&](const std::string& line) {
    text += line;
    piece_sizes.push_back(line.size());
  };
  add("; load_bench: 32 KiB of generated data\r\n");
  for (int i = 0; i < 5; ++i) add(";\r\n");
  for (unsigned off = 0; off < bytes.size(); off += 16) {
    char line[64];
    int n = std::snprintf(line, sizeof line, "%04X:", BENCH_PROGRAM_START + off);
    for (unsigned i = 0; i < 16; ++i) n += std::snprintf(line + n, sizeof line - n, " %02X", bytes[off + i]);
    add(std::string(line, static_cast<std::size_t>(n)) + "\r\n");
  }
  add("END\r\n");
  return text;
}
