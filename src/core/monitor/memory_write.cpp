/*
 * Writes board memory as one mw command per byte inside a single Exchange, sending the next only
 * after the prompt for the last.
 */
#include "core/monitor/memory_write.h"

#include <cstdio>

#include "core/monitor/channel.h"
#include "core/trace.h"

std::string mw_line(std::uint8_t value, std::uint16_t addr, unsigned count) {
  // The longest line, "mw ff ffff ffffffff\n", needs 21 bytes with its terminator.
  char line[32];
  std::snprintf(line, sizeof line, "mw %2.2x %x %x\n", value, static_cast<unsigned>(addr), count);
  return line;
}

std::size_t write_memory(std::uint16_t addr, std::span<const std::uint8_t> bytes) {
  trace("write_memory(): 0x%4.4x, %zu bytes\n", static_cast<unsigned>(addr), bytes.size());
  std::size_t done = 0;
  Exchange exchange;
  for (std::uint8_t b : bytes) {
    // done doubles as the offset: from 0x4000, the third byte goes to 0x4002.
    exchange.request(mw_line(b, static_cast<std::uint16_t>(addr + done), 1));
    // The echo holds no prompt: the one that follows it ends this byte's answer.
    if (exchange.wait_for_prompt() != 0) break;
    ++done;
  }
  return done;
}
